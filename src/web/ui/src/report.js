// The report of one survey at /surveys/{workdate}/{serial}: its criteria, the statistics table
// with the switch between counts, row shares and column shares, one chart per question, the
// downloads and the query text. The view and the chart kind are in the address
// (?view=counts|row|col&chart=grouped|stacked), so what is on screen can be bookmarked.
import { api, ApiError, downloadUrl, fetchFile, loginUrl } from './api.js';
import { dashed, isDate } from './dates.js';
import { h, fill } from './dom.js';
import { frame, errorBox } from './layout.js';
import { LAST_SEARCH_KEY } from './search.js';
import { statisticsModel } from './statistics.js';
import { statisticsTable } from './table.js';
import { T } from './texts.js';

// {date, seq} of a report path, or null when the path names no survey.
export function surveyOfPath(path) {
  const m = /^\/surveys\/(\d{8})\/(\d{1,10})\/?$/.exec(path);
  return m && isDate(m[1]) ? { date: m[1], seq: String(Number(m[2])) } : null;
}

function dataCalls(survey) {
  return Promise.all([api.criteria(survey.date, survey.seq), api.statistics(survey.date, survey.seq)]);
}

function radios(name, legend, options, value, onChange) {
  return h('fieldset', { class: 'switch', id: `${name}-switch` },
    h('legend', {}, legend),
    options.map((o) => h('label', {},
      h('input', { type: 'radio', name, value: o.value, checked: o.value === value, onchange: () => onChange(o.value) }),
      ' ', o.label)));
}

function coded(c) {
  if (!c || typeof c !== 'object') return '';
  return c.name ?? `${c.code ?? ''} (${T.unknownCode})`;
}

function criteriaList(c) {
  const k = T.criteria;
  const yesNo = (v) => (v === true || v === 'Y' ? T.yes : T.no);
  const items = [
    [k.topic, c.topic ?? ''],
    [k.key, `${dashed(c.work_date)} / ${c.work_seq ?? ''}`],
    [k.target, coded(c.target)],
    [k.ageBand, `${coded(c.age_from)} ~ ${coded(c.age_to)}`],
    [k.region, coded(c.region)],
    [k.carrier, coded(c.carrier)],
    [k.lostPhone, coded(c.lost_phone)],
    [k.released, yesNo(c.handset_released)],
    [k.gift, yesNo(c.gift_given)],
    [k.dateBasis, coded(c.date_basis)],
    [k.period, `${dashed(c.start_date)} ~ ${dashed(c.end_date)}`],
  ];
  return h('dl', { class: 'criteria', id: 'criteria' },
    items.map(([term, value], i) => h('div', { class: i === 0 ? 'wide' : null }, h('dt', {}, term), h('dd', {}, value))));
}

// `whoCall` settles with the logged-in operator, or null when nobody is.
export async function reportPage(whoCall) {
  performance.mark('moxe:report');
  const survey = surveyOfPath(location.pathname);
  let firstCalls = survey ? dataCalls(survey) : null;
  firstCalls?.catch(() => {}); // load() reports it
  const who = await whoCall;
  if (who === null) return location.replace(loginUrl());
  const params = new URLSearchParams(location.search);
  let view = ['counts', 'row', 'col'].includes(params.get('view')) ? params.get('view') : 'counts';
  let chartKind = ['grouped', 'stacked'].includes(params.get('chart')) ? params.get('chart') : 'grouped';

  const ui = frame({ banner: T.reportBanner, title: survey ? `${survey.date}/${survey.seq}` : T.badSurveyUrl, who });
  const back = h('a', { class: 'button', href: sessionStorage.getItem(LAST_SEARCH_KEY) || '/' }, T.backToList);
  if (!survey) {
    ui.main.append(h('nav', { class: 'toolbar' }, back), errorBox(T.badSurveyUrl));
    ui.setStatus(T.badSurveyUrl, true);
    document.body.dataset.state = 'ready';
    return;
  }

  const queryBox = h('details', { id: 'query', class: 'query' }, h('summary', {}, T.queryTitle), h('pre', {}));
  const link = (format, label) =>
    h('a', { class: 'button download', href: downloadUrl(survey.date, survey.seq, format), download: '',
      dataset: { format }, onclick: (e) => { e.preventDefault(); download(e.currentTarget, format); } }, label);
  const toolbar = h('nav', { class: 'toolbar', 'aria-label': T.toolbar },
    back,
    h('button', { type: 'button', id: 'reload', onclick: () => load() }, T.reload),
    h('button', { type: 'button', id: 'show-query', onclick: showQuery }, T.query),
    h('span', { class: 'group', role: 'group', 'aria-label': T.downloads },
      link('xlsx', T.xlsx), link('csv', T.csv), link('slk', T.slk)),
    h('button', { type: 'button', id: 'print', onclick: () => window.print() }, T.print));
  const content = h('div', { class: 'report' });
  ui.main.append(toolbar, content);

  let model = null;
  let topic = '';
  let removeCharts = () => {};
  // Focusable, so that a table wider than the window can be scrolled from the keyboard.
  const tableBox = h('div', { class: 'table-box', tabindex: '0', role: 'region', 'aria-labelledby': 'table-title' });
  const help = h('p', { class: 'help', id: 'view-help' });
  const chartBox = h('div', { class: 'charts', id: 'charts' });

  function remember() {
    const q = new URLSearchParams();
    if (view !== 'counts') q.set('view', view);
    if (chartKind !== 'grouped') q.set('chart', chartKind);
    const qs = q.toString();
    history.replaceState(null, '', location.pathname + (qs ? '?' + qs : ''));
  }

  function renderTable() {
    fill(tableBox, statisticsTable(model, view, topic));
    help.textContent = T.viewHelp[view];
  }

  function renderCharts() {
    removeCharts();
    removeCharts = drawCharts(chartBox, model, chartKind);
  }

  // Saves a download through a blob, so that a failure is shown here and not saved as a file.
  async function download(anchor, format) {
    anchor.setAttribute('aria-disabled', 'true');
    try {
      const { blob, filename } = await fetchFile(anchor.href, `MOXET250Q_${survey.date}_${survey.seq}.${format}`);
      const url = URL.createObjectURL(blob);
      const a = h('a', { href: url, download: filename, hidden: true });
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    } catch (e) {
      ui.setStatus(e.message, true);
    } finally {
      anchor.removeAttribute('aria-disabled');
    }
  }

  function showQuery() {
    queryBox.open = true;
    queryBox.querySelector('summary').focus();
    queryBox.scrollIntoView({ block: 'nearest' });
  }

  // drawCharts comes from a chunk of its own, so the search and login pages never load the
  // chart library; it is fetched while the data is on its way.
  let drawCharts = null;
  const chartsModule = import('./charts.js').catch(() => {
    throw new ApiError(0, T.network);
  });
  chartsModule.catch(() => {}); // reported by load()

  async function load() {
    document.body.dataset.state = 'loading';
    content.setAttribute('aria-busy', 'true');
    ui.setStatus(T.loading);
    try {
      const [criteria, statistics] = await (firstCalls ?? dataCalls(survey));
      firstCalls = null;
      performance.mark('moxe:data');
      ({ drawCharts } = await chartsModule);
      performance.mark('moxe:chart-library');
      topic = criteria?.topic ?? '';
      document.title = `${topic} - ${T.appTitle}`;
      model = statisticsModel(statistics);
      removeCharts();
      removeCharts = () => {};
      fill(content,
        h('section', { 'aria-labelledby': 'criteria-title' }, h('h2', { id: 'criteria-title' }, T.criteriaTitle), criteriaList(criteria)),
        h('section', { 'aria-labelledby': 'table-title', class: 'statistics-section' },
          h('h2', { id: 'table-title' }, T.tableTitle),
          radios('view', T.viewLegend, T.views, view, (v) => { view = v; remember(); renderTable(); }),
          help, tableBox),
        h('section', { 'aria-labelledby': 'charts-title', class: 'charts-section' },
          h('h2', { id: 'charts-title' }, T.chartsTitle),
          radios('chart', T.chartLegend, T.chartKinds, chartKind, (k) => { chartKind = k; remember(); renderCharts(); }),
          chartBox),
        queryBox);
      queryBox.querySelector('pre').textContent = model.query || T.noQuery;
      renderTable();
      performance.mark('moxe:table');
      renderCharts();
      performance.mark('moxe:charts');
      ui.setStatus(T.inquiryDone);
    } catch (e) {
      fill(content, errorBox(e.message));
      ui.setStatus(e.message, true);
    } finally {
      content.removeAttribute('aria-busy');
      document.body.dataset.state = 'ready';
    }
  }

  await load();
}
