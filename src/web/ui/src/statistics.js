// The statistics of one survey as the report shows them: the window's grid (header, labelled
// rows, the total row last) with the counts as numbers, the row and column shares, and the
// rows grouped by question for the charts.
//
// The server sends the grid texts exactly as the window shows them and, beside them, the
// counts and question numbers; where one is missing the grid's text is read instead, so the
// page shows what the window shows whatever the server adds.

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

  // Shares as exact fractions of the counts, by the rule the server and the workbook follow
  // (the server's rounded numbers would round differently at a tie such as 6.35 %). Row share:
  // each band of the answer's total (column 10). Column share: the answer among its
  // question's answers within the band; the total row is a group of its own.
  for (const line of lines) {
    line.rowShares = line.counts.map((c) => ({ part: c, whole: line.counts[BANDS] }));
    line.colShares = line.counts.map((c) => ({ part: c, whole: c }));
  }
  for (const q of questions) {
    const sums = Array.from({ length: BANDS + 1 }, (_, b) => q.lines.reduce((s, l) => s + (l.counts[b] ?? 0), 0));
    for (const l of q.lines) l.colShares = l.counts.map((c, b) => ({ part: c, whole: sums[b] }));
  }

  return {
    header,
    bands: header.slice(1, BANDS + 1),
    totalLabel: header[BANDS + 1] ?? '',
    lines,
    questions,
    query: typeof json?.query === 'string' ? json.query : '',
  };
}

// A share in percent for the charts: 0 when it has no base.
export function percent({ part, whole }) {
  return whole > 0 && part !== null ? (part * 100) / whole : 0;
}

// A share as the table shows it: one decimal and a percent sign, rounded half up in integer
// arithmetic (1/16 is 6.3 %, 127/2000 is 6.4 %); "-" when the whole is 0 or not a count.
export function shareText({ part, whole }, none = '-') {
  if (!(whole > 0) || part === null || !Number.isSafeInteger(part * 2000 + whole)) return none;
  const tenths = Math.floor((part * 2000 + whole) / (2 * whole));
  return `${Math.floor(tenths / 10)}.${tenths % 10}%`;
}
