// The survey search: the picker's filters (date kind, the two dates, the progress state) with
// its defaults (by start date, today - 30 days to today, all), the list of surveys sortable by
// any column, and a link from each survey to its report. Filters and order live in the
// address, so a search can be bookmarked and the browser's back button returns to it.
import { api } from './api.js';
import { dashed, isDate, localDate, undashed } from './dates.js';
import { h, fill } from './dom.js';
import { frame, errorBox } from './layout.js';
import { nextSort, parseSort, sortRows, sortText } from './sort.js';
import { T } from './texts.js';

export const LAST_SEARCH_KEY = 'moxe.lastSearch';

// The filters of an address's query string, each invalid or missing one at its default.
export function readFilters(params, now = new Date()) {
  const pick = (name, allowed, fallback) => (allowed.includes(params.get(name)) ? params.get(name) : fallback);
  const date = (name, fallback) => {
    if (!params.has(name)) return fallback;
    const value = params.get(name);
    return value === '' || isDate(value) ? value : fallback;
  };
  return {
    by: pick('by', ['start', 'end'], 'start'),
    from: date('from', localDate(-30, now)),
    to: date('to', localDate(0, now)),
    state: pick('state', ['all', 'Y', 'N'], 'all'),
  };
}

function select(id, options, value) {
  return h('select', { id, name: id }, options.map((o) => h('option', { value: o.value, selected: o.value === value }, o.label)));
}

export function searchPage(who) {
  const params = new URLSearchParams(location.search);
  const filters = readFilters(params);
  let order = parseSort(params.get('sort'));
  let surveys = [];

  const ui = frame({ banner: T.searchBanner, title: T.searchTitle, who });
  const by = select('by', T.dateKinds, filters.by);
  const dateInput = (id, value, label) =>
    h('input', { id, name: id, type: 'date', value: dashed(value), 'aria-label': `${T.dateKindLabel} ${label}` });
  const from = dateInput('from', filters.from, T.dateFrom);
  const to = dateInput('to', filters.to, T.dateTo);
  const state = select('state', T.states, filters.state);
  const submit = h('button', { type: 'submit', class: 'primary', id: 'inquiry' }, T.inquiry);
  const form = h(
    'form',
    { class: 'filters', role: 'search', onsubmit: (e) => { e.preventDefault(); run(true); } },
    h('label', { for: 'by', class: 'caption' }, T.dateKindLabel),
    by, from, h('span', { 'aria-hidden': 'true' }, '~'), to,
    h('label', { for: 'state', class: 'caption' }, T.stateLabel),
    state,
    submit,
  );
  const results = h('div', { class: 'results' });
  ui.main.append(form, results);

  function currentFilters() {
    return { by: by.value, from: undashed(from.value), to: undashed(to.value), state: state.value };
  }

  function address(f) {
    const q = new URLSearchParams({ ...f });
    if (order.key !== 'seq' || order.dir !== 1) q.set('sort', sortText(order));
    return '/?' + q.toString();
  }

  async function run(pushed) {
    const f = currentFilters();
    const url = address(f);
    if (pushed && url !== location.pathname + location.search) history.pushState(null, '', url);
    else history.replaceState(null, '', url);
    sessionStorage.setItem(LAST_SEARCH_KEY, url);
    submit.disabled = true;
    results.setAttribute('aria-busy', 'true');
    try {
      const data = await api.surveys(f);
      surveys = (data?.surveys ?? []).map((s, i) => ({ ...s, seq: i + 1 }));
      ui.setStatus(T.found(surveys.length));
      render();
    } catch (e) {
      surveys = [];
      fill(results, errorBox(e.message));
      ui.setStatus(e.message, true);
    } finally {
      submit.disabled = false;
      results.removeAttribute('aria-busy');
      document.body.dataset.state = 'ready';
    }
  }

  function render(focusKey) {
    if (surveys.length === 0) {
      fill(results, h('p', { class: 'empty' }, T.noSurveys));
      return;
    }
    const columns = [
      ['seq', T.searchColumns.seq, 'num'],
      ['date_basis', T.searchColumns.dateBasis, 'center'],
      ['start_date', T.searchColumns.startDate, 'center'],
      ['end_date', T.searchColumns.endDate, 'center'],
      ['progress', T.searchColumns.progress, 'center'],
      ['topic', T.searchColumns.topic, 'text'],
    ];
    const head = h('tr', {}, columns.map(([key, label]) => {
      const sorted = order.key === key;
      return h('th', { scope: 'col', 'aria-sort': sorted ? (order.dir === 1 ? 'ascending' : 'descending') : null },
        h('button', { type: 'button', class: 'sort', dataset: { key }, onclick: () => resort(key) },
          label, h('span', { class: 'sort-mark', 'aria-hidden': 'true' }, sorted ? (order.dir === 1 ? '▲' : '▼') : '')));
    }));
    const body = sortRows(surveys, order).map((s) => {
      const href = `/surveys/${encodeURIComponent(s.work_date)}/${encodeURIComponent(s.work_seq)}`;
      return h('tr', { dataset: { href }, onclick: (e) => { if (!e.target.closest('a')) location.assign(href); } },
        h('td', { class: 'num' }, String(s.seq)),
        h('td', { class: 'center' }, s.date_basis ?? ''),
        h('td', { class: 'center' }, dashed(s.start_date)),
        h('td', { class: 'center' }, dashed(s.end_date)),
        h('td', { class: 'center' }, s.progress ?? ''),
        h('td', { class: 'text' }, h('a', { href }, s.topic || `${s.work_date}/${s.work_seq}`)));
    });
    const table = h('table', { class: 'grid surveys', id: 'survey-list' },
      h('caption', {}, T.found(surveys.length), ' ', h('span', { class: 'hint' }, T.sortHint)),
      h('thead', {}, head), h('tbody', {}, body));
    fill(results, table);
    if (focusKey) table.querySelector(`button.sort[data-key="${focusKey}"]`)?.focus();
  }

  function resort(key) {
    order = nextSort(order, key);
    const url = address(currentFilters());
    history.replaceState(null, '', url);
    sessionStorage.setItem(LAST_SEARCH_KEY, url);
    render(key);
  }

  run(false);
}
