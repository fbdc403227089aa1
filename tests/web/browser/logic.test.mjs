// The pages' logic that needs no browser: reading the statistics (labels, counts, shares),
// the search's filters and order, dates, and where a login may send the browser back to.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { isDate } from '../../../src/web/ui/src/dates.js';
import { safeNext } from '../../../src/web/ui/src/login.js';
import { readFilters } from '../../../src/web/ui/src/search.js';
import { nextSort, parseSort, sortRows } from '../../../src/web/ui/src/sort.js';
import { countOf, questionText, shareText, statisticsModel } from '../../../src/web/ui/src/statistics.js';

test('counts and dates as the grid and the server write them', () => {
  for (const [text, count] of [['1,234,567', 1234567], ['0', 0], ['', null], ['12a', null], [7, 7], ['-1', null]])
    assert.equal(countOf(text), count, text);
  const dates = [['20240229', true], ['20230229', false], ['20240230', false], ['2024013', false],
    ['00000101', false], ['20241301', false]];
  for (const [date, ok] of dates)
    assert.equal(isDate(date), ok, date);
});

test('shares round half up to one decimal, exactly, and have no text without a base', () => {
  const cases = [[1, 16, '6.3%'], [127, 2000, '6.4%'], [1, 3, '33.3%'], [2, 3, '66.7%'], [0, 5, '0.0%'],
    [5, 5, '100.0%'], [1, 0, '-'], [null, 4, '-'], [9999999, 10000000, '100.0%'], [1, 2000, '0.1%'], [1, 2001, '0.0%']];
  for (const [part, whole, text] of cases) assert.equal(shareText({ part, whole }), text, `${part}/${whole}`);
});

test('the question text is what all answers of a question share before " - "', () => {
  const cases = [
    [['서비스? - 만족', '서비스? - 불만족'], '서비스?'],
    [['만족도 - 만족', '만족도 - 만족하지 않음'], '만족도'], // answers with a common start
    [['A - B 질문 - 예', 'A - B 질문 - 아니오'], 'A - B 질문'], // " - " inside the question
    [['하나뿐 - 답'], '하나뿐'],
  ];
  for (const [rests, expected] of cases) assert.equal(questionText(rests), expected, rests.join(' | '));
});

test('the model groups answers by question and derives what the server left out', () => {
  const json = {
    header: ['', '10대', '20대', '30대', '40대', '50대', '60대', '70대', '80대', '90대', '합계'],
    rows: [
      ['1.Q1 - 예', '1', '1,000', '0', '0', '0', '0', '0', '0', '0', '1,002'],
      ['1.Q1 - 아니오', '3', '0', '0', '0', '0', '0', '0', '0', '0', '3'],
      ['2.Q2 - 예', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'],
      ['합계', '4', '1,000', '0', '0', '0', '0', '0', '0', '0', '1,005'],
    ],
    query: 'SELECT 1',
  };
  const m = statisticsModel(json);
  assert.deepEqual(m.questions.map((q) => [q.no, q.text, q.lines.map((l) => l.answer)]), [[1, 'Q1', ['예', '아니오']], [2, 'Q2', ['예']]]);
  assert.deepEqual(m.lines[0].counts.slice(0, 2), [1, 1000]);
  const texts = (shares) => shares.slice(0, 3).map((s) => shareText(s));
  assert.deepEqual(texts(m.lines[0].rowShares), ['0.1%', '99.8%', '0.0%']);
  assert.deepEqual(texts(m.lines[0].colShares), ['25.0%', '100.0%', '-']);
  assert.ok(m.lines[2].rowShares.every((s) => shareText(s) === '-')); // 합계 0: no base
  assert.deepEqual(texts(m.lines[3].colShares), ['100.0%', '100.0%', '-']); // the total row: a group of its own

  // The server's counts and question numbers win where it sends them.
  const counts = json.rows.map(() => [1, 2, 3, 4, 5, 6, 7, 8, 9, 45]);
  const given = statisticsModel({ ...json, questions: [5, 5, 6, 0], counts });
  assert.deepEqual(given.questions.map((q) => q.no), [5, 6]);
  assert.equal(given.lines[1].counts[9], 45);
  assert.equal(statisticsModel({}).lines.length, 0);
});

test('the search reads its filters from the address, each bad one at its default', () => {
  const now = new Date(2024, 2, 31);
  const f = (qs) => readFilters(new URLSearchParams(qs), now);
  assert.deepEqual(f(''), { by: 'start', from: '20240301', to: '20240331', state: 'all' });
  assert.deepEqual(f('by=end&from=20240101&to=&state=N'), { by: 'end', from: '20240101', to: '', state: 'N' });
  assert.deepEqual(f('by=x&from=20240230&to=2024-01-01&state=*'), f(''));
});

test('the list sorts stably by a column, Korean texts in dictionary order', () => {
  const rows = [
    { seq: 1, topic: '하', start_date: '20240102' },
    { seq: 2, topic: '가', start_date: '20240101' },
    { seq: 3, topic: '나', start_date: '20240102' },
  ];
  const order = (sort) => sortRows(rows, sort).map((r) => r.seq);
  assert.deepEqual(order(parseSort('topic')), [2, 3, 1]);
  assert.deepEqual(order(parseSort('-topic')), [1, 3, 2]);
  assert.deepEqual(order(parseSort('start_date')), [2, 1, 3]); // ties keep the server's order
  assert.deepEqual(order(parseSort('nonsense')), [1, 2, 3]);
  assert.deepEqual(nextSort({ key: 'topic', dir: 1 }, 'topic'), { key: 'topic', dir: -1 });
  assert.deepEqual(nextSort({ key: 'topic', dir: -1 }, 'seq'), { key: 'seq', dir: 1 });
});

test('a login sends the browser back only to a path of this site', () => {
  for (const [next, expected] of [
    ['/surveys/20240105/1?view=row', '/surveys/20240105/1?view=row'],
    ['//evil.example/x', '/'],
    ['/\\evil.example', '/'],
    ['https://evil.example/', '/'],
    [null, '/'],
  ])
    assert.equal(safeNext(next), expected, String(next));
});
