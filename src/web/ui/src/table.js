// The statistics table as the window's grid shows it: an empty corner, the age bands and
// 합계 across, one row per answer labelled "N.질문 - 답변", the total row last. A real table:
// column headers, row headers, a caption; the values are counts or shares by the view.
import { h } from './dom.js';
import { shareText } from './statistics.js';
import { T } from './texts.js';

const formatCount = new Intl.NumberFormat('ko-KR');

// The text of one cell of `line` in column b (0 = 10대 ... 9 = 합계) for `view`.
export function cellText(line, b, view) {
  if (view === 'row') return shareText(line.rowShares[b], T.noShare);
  if (view === 'col') return shareText(line.colShares[b], T.noShare);
  const count = line.counts[b];
  return count === null ? line.cells[b + 1] ?? '' : formatCount.format(count);
}

export function statisticsTable(model, view, topic) {
  const head = h('tr', {},
    h('td', { class: 'corner' }),
    model.header.slice(1).map((label) => h('th', { scope: 'col' }, label)));
  const row = (line) =>
    h('tr', { class: line.isTotal ? 'total' : null },
      h('th', { scope: 'row', class: 'label' }, line.label),
      line.counts.map((_, b) => h('td', { class: 'num' }, cellText(line, b, view))));
  const answers = model.lines.filter((l) => !l.isTotal);
  const totals = model.lines.filter((l) => l.isTotal);
  return h('table', { class: 'grid statistics', id: 'statistics', dataset: { view } },
    h('caption', {}, T.tableCaption(topic), ' (', T.views.find((v) => v.value === view)?.label ?? '', ')'),
    h('thead', {}, head),
    h('tbody', {}, answers.map(row)),
    totals.length ? h('tfoot', {}, totals.map(row)) : null);
}
