// One bar chart per question: the answers by age band, as grouped bars of the counts or as
// 100 % stacked bars of the column shares (each band's bar split among the question's
// answers). Only the parts of Chart.js that bar charts need are bundled.
import { BarController, BarElement, CategoryScale, Chart, Legend, LinearScale, Tooltip } from 'chart.js';
import { h } from './dom.js';
import { percent, shareText } from './statistics.js';
import { T } from './texts.js';

Chart.register(BarController, BarElement, CategoryScale, LinearScale, Legend, Tooltip);
Chart.defaults.font.family = getComputedStyle(document.documentElement).getPropertyValue('--font-family') || 'sans-serif';
Chart.defaults.color = '#222';
Chart.defaults.animation = false; // drawn at once: on screen, in print and in tests

// The printed page is narrower than the screen: the charts take its size before printing and
// the screen's again afterwards.
function resizeAll() {
  for (const chart of Object.values(Chart.instances)) chart.resize();
}
window.addEventListener('beforeprint', resizeAll);
window.addEventListener('afterprint', resizeAll);

// Colours that stay apart for the common kinds of colour blindness and in grey print.
const COLOURS = ['#1f4e9c', '#e69f00', '#009e73', '#cc3311', '#7b4fa0', '#56b4e9', '#8c6d1f', '#d35fa0', '#5f6b7a', '#999933'];

function dataset(line, index, kind) {
  const values = kind === 'stacked' ? line.colShares.map(percent) : line.counts.map((c) => c ?? 0);
  return {
    label: line.answer,
    data: values.slice(0, 9),
    shares: line.colShares,
    backgroundColor: COLOURS[index % COLOURS.length],
    borderColor: '#fff',
    borderWidth: kind === 'stacked' ? 1 : 0,
    stack: kind === 'stacked' ? 'all' : undefined,
  };
}

function options(kind) {
  const stacked = kind === 'stacked';
  return {
    responsive: true,
    maintainAspectRatio: false,
    plugins: {
      legend: { position: 'bottom', labels: { boxWidth: 12 } },
      tooltip: {
        callbacks: {
          label: (ctx) => {
            const value = stacked ? shareText(ctx.dataset.shares[ctx.dataIndex]) : ctx.parsed.y.toLocaleString('ko-KR');
            return `${ctx.dataset.label}: ${value}`;
          },
        },
      },
    },
    scales: {
      x: { stacked },
      y: {
        stacked,
        beginAtZero: true,
        max: stacked ? 100 : undefined,
        title: { display: true, text: stacked ? T.chartShares : T.chartCounts },
        ticks: stacked ? { callback: (v) => `${v}%` } : { precision: 0 },
      },
    },
  };
}

// Draws the charts of `model`'s questions into `container` and returns a function that
// removes them again.
export function drawCharts(container, model, kind) {
  const charts = [];
  for (const q of model.questions) {
    const title = `${q.no}. ${q.text}`;
    const canvas = h('canvas', { role: 'img', 'aria-label': T.chartAlt(title) });
    const figure = h('figure', { class: 'chart', dataset: { question: q.no } },
      h('figcaption', {}, title), h('div', { class: 'chart-box' }, canvas));
    container.append(figure);
    charts.push(new Chart(canvas, {
      type: 'bar',
      data: { labels: model.bands, datasets: q.lines.map((l, i) => dataset(l, i, kind)) },
      options: options(kind),
    }));
  }
  return () => {
    for (const c of charts) c.destroy();
    container.replaceChildren();
  };
}
