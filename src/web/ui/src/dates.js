// Dates as the pages meet them: YYYYMMDD from and to the server, YYYY-MM-DD in date inputs
// and on screen (the window's DashByLength).

function pad(n, width) {
  return String(n).padStart(width, '0');
}

// The local calendar date `days` from today as YYYYMMDD (the picker opens on today - 30).
export function localDate(days, now = new Date()) {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days);
  return pad(d.getFullYear(), 4) + pad(d.getMonth() + 1, 2) + pad(d.getDate(), 2);
}

// True for a real calendar date written as eight digits (20240230 is not one).
export function isDate(yyyymmdd) {
  if (!/^\d{8}$/.test(yyyymmdd)) return false;
  const y = Number(yyyymmdd.slice(0, 4));
  const m = Number(yyyymmdd.slice(4, 6));
  const d = Number(yyyymmdd.slice(6, 8));
  const date = new Date(Date.UTC(y, m - 1, d));
  return y >= 1 && date.getUTCFullYear() === y && date.getUTCMonth() === m - 1 && date.getUTCDate() === d;
}

// 20081201 -> 2008-12-01; anything that is not eight digits is shown as it came.
export function dashed(yyyymmdd) {
  const s = String(yyyymmdd ?? '');
  return /^\d{8}$/.test(s) ? `${s.slice(0, 4)}-${s.slice(4, 6)}-${s.slice(6, 8)}` : s;
}

// 2008-12-01 -> 20081201 (the dashes removed, as RemoveDashes does).
export function undashed(text) {
  return String(text ?? '').replaceAll('-', '');
}
