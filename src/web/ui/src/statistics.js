// The statistics of one survey as the report shows them: the window's grid (header, labelled
// rows, the total row last) with the counts as numbers, the row and column shares, and the
// rows grouped by question for the charts.
//
// The server sends the grid texts exactly as the window shows them and, beside them, the
// numbers and shares; where a number is missing the grid's text is read instead, so the page
// shows what the window shows whatever the server adds.

const BANDS = 9; // 10대 .. 90대; column 10 is the total 합계

// "1,234" -> 1234; anything that is no count -> null.
export function countOf(text) {
  if (typeof text === 'number') return Number.isFinite(text) ? text : null;
  const s = String(text ?? '').replaceAll(',', '').trim();
  return /^\d+$/.test(s) ? Number(s) : null;
}

// "1.서비스에 만족하십니까? - 만족" -> {no: 1, rest: "서비스에 만족하십니까? - 만족"};
// the total row's bare "합계" -> {no: null, rest: "합계"}.
export function splitLabel(label) {
  const m = /^(\d+)\.(.*)$/s.exec(String(label ?? ''));
  return m ? { no: Number(m[1]), rest: m[2] } : { no: null, rest: String(label ?? '') };
}

// The question text shared by all answers of a question: the longest common start of their
// labels that ends just before " - ". With one answer, the text before its last " - ".
export function questionText(rests) {
  if (rests.length === 0) return '';
  let common = rests[0];
  for (const r of rests.slice(1)) {
    let i = 0;
    while (i < common.length && i < r.length && common[i] === r[i]) i++;
    common = common.slice(0, i);
  }
  const cut = rests.length > 1 ? common.lastIndexOf(' - ') : rests[0].lastIndexOf(' - ');
  return cut >= 0 ? rests[0].slice(0, cut) : rests.length > 1 ? common.trim() : rests[0];
}

function share(part, whole) {
  return whole > 0 && part !== null ? (part * 100) / whole : null;
}

function numbersOrNull(list, length) {
  return Array.isArray(list) && list.length === length && list.every((v) => v === null || typeof v === 'number')
    ? list
    : null;
}

// Builds the report's model from the statistics JSON of moxe-web.
export function statisticsModel(json) {
  const header = Array.isArray(json?.header) ? json.header.map(String) : [];
  const texts = Array.isArray(json?.rows) ? json.rows.map((r) => r.map(String)) : [];
  const n = texts.length;
  const numbers = Array.isArray(json?.questions) && json.questions.length === n ? json.questions : null;
  const lines = texts.map((cells, i) => {
    const isTotal = i === n - 1;
    const { no: parsed, rest } = isTotal ? { no: null, rest: cells[0] } : splitLabel(cells[0]);
    const no = isTotal ? null : Number.isInteger(numbers?.[i]) ? numbers[i] : parsed;
    const given = numbersOrNull(json?.counts?.[i], BANDS + 1);
    const counts = given ?? cells.slice(1, BANDS + 2).map(countOf);
    return { label: cells[0], cells, isTotal, questionNo: no, rest, counts };
  });

  // Questions in their order, each with its answer lines.
  const questions = [];
  for (const line of lines) {
    if (line.isTotal || line.questionNo === null) continue;
    let q = questions[questions.length - 1];
    if (!q || q.no !== line.questionNo) questions.push((q = { no: line.questionNo, lines: [] }));
    q.lines.push(line);
  }
  for (const q of questions) {
    q.text = questionText(q.lines.map((l) => l.rest));
    for (const l of q.lines) {
      const prefix = q.text + ' - ';
      l.answer = l.rest.startsWith(prefix) ? l.rest.slice(prefix.length) : l.rest;
    }
  }

  // Shares: the server's when it sent them, else computed the same way. Row share: each band
  // of the answer's total (column 10). Column share: the answer among its question's answers
  // within the band; the total row is a group of its own (100 where its band is not 0).
  lines.forEach((line, i) => {
    const total = line.counts[BANDS];
    line.rowShares = numbersOrNull(json?.row_shares?.[i], BANDS + 1) ?? line.counts.map((c) => share(c, total));
  });
  for (const q of questions) {
    const sums = Array.from({ length: BANDS + 1 }, (_, b) => q.lines.reduce((s, l) => s + (l.counts[b] ?? 0), 0));
    for (const l of q.lines) l.colSharesComputed = l.counts.map((c, b) => share(c, sums[b]));
  }
  lines.forEach((line, i) => {
    const computed = line.colSharesComputed ?? line.counts.map((c) => share(c, c));
    line.colShares = numbersOrNull(json?.column_shares?.[i], BANDS + 1) ?? computed;
    delete line.colSharesComputed;
  });

  return {
    header,
    bands: header.slice(1, BANDS + 1),
    totalLabel: header[BANDS + 1] ?? '',
    lines,
    questions,
    query: typeof json?.query === 'string' ? json.query : '',
  };
}

// A share as the table shows it: one decimal and a percent sign, "-" without a base.
export function shareText(value, none = '-') {
  return value === null || value === undefined ? none : `${value.toFixed(1)}%`;
}
