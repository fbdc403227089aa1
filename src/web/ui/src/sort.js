// Sorting of the survey list by one column, stable, with Korean collation for texts.

const collator = new Intl.Collator('ko-KR', { numeric: true, sensitivity: 'base' });

// The list's sortable columns: the survey field each sorts by, and whether it is a number.
export const SORT_KEYS = {
  seq: { field: 'seq', numeric: true },
  date_basis: { field: 'date_basis' },
  start_date: { field: 'start_date' },
  end_date: { field: 'end_date' },
  progress: { field: 'progress' },
  topic: { field: 'topic' },
};

// "topic" -> {key: 'topic', dir: 1}; "-start_date" -> {key: 'start_date', dir: -1}; anything
// else -> the server's order (by seq).
export function parseSort(text) {
  const s = String(text ?? '');
  const dir = s.startsWith('-') ? -1 : 1;
  const key = dir === -1 ? s.slice(1) : s;
  return SORT_KEYS[key] ? { key, dir } : { key: 'seq', dir: 1 };
}

export function sortText({ key, dir }) {
  return (dir === -1 ? '-' : '') + key;
}

// A new array of `rows` ordered by the column; ties keep the server's order.
export function sortRows(rows, { key, dir }) {
  const { field, numeric } = SORT_KEYS[key] ?? SORT_KEYS.seq;
  const compare = numeric
    ? (a, b) => Number(a[field]) - Number(b[field])
    : (a, b) => collator.compare(String(a[field] ?? ''), String(b[field] ?? ''));
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => dir * compare(a.row, b.row) || a.index - b.index)
    .map((x) => x.row);
}

// The next sort when the operator clicks a column's header: ascending first, then descending.
export function nextSort(current, key) {
  return current.key === key ? { key, dir: -current.dir } : { key, dir: 1 };
}
