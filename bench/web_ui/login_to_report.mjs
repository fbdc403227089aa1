// From the login to a drawn report, in Debian's headless Chromium against moxe-web and
// moxe-monitor over the demo database: the operator submits the login form that the report's
// address led to, and the clock stops when the report's table and charts are drawn. The first
// run also loads the chart library (the login page has loaded the rest); the others find
// everything in the browser's cache, as a desk does after its first visit. Target: p50 under
// 500 ms.
//
//   cmake --build build --target bench_web_ui_login        (or: node login_to_report.mjs [RUNS]
//                                                            with the variables of the tests)
import { cpus, loadavg } from 'node:os';
import { performance } from 'node:perf_hooks';
import { browser, logIn, serve } from '../../tests/web/browser/support.mjs';

const runs = Math.min(Math.max(Number(process.argv[2]) || 30, 1), 1000);

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

const server = await serve({ data: 'demo' });
const chrome = await browser();
try {
  const page = await chrome.context.newPage();
  // The newest demo survey, the one an operator opens first.
  await logIn(page, server, '/');
  const survey = await page.evaluate(async () => {
    const r = await fetch('/api/surveys?from=&to=');
    const { surveys } = await r.json();
    return surveys[0];
  });
  const report = `/surveys/${survey.work_date}/${survey.work_seq}`;

  const times = [];
  const marks = [];
  for (let i = 0; i < runs; i++) {
    await page.evaluate(() => fetch('/api/logout', { method: 'POST' }));
    await page.goto(`${server.base}/login?next=${encodeURIComponent(report)}`);
    await page.fill('#user', server.user);
    await page.fill('#password', server.password);
    const start = performance.now();
    await page.click('form.login-form button[type=submit]');
    await page.waitForURL((u) => u.pathname === report);
    await page.waitForSelector('body[data-state=ready] #charts canvas');
    times.push(performance.now() - start);
    // Where the report page spent its part: from its start to its data, table and charts.
    marks.push(await page.evaluate(() => {
      const at = Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]));
      return Object.fromEntries(Object.entries(at).map(([name, t]) => [name, t - at['moxe:report']]));
    }));
  }
  // The login request alone: the server's password check (argon2id) is the largest part.
  const logins = [];
  for (let i = 0; i < Math.min(runs, 20); i++) {
    logins.push(await page.evaluate(async ([user, password]) => {
      const t0 = performance.now();
      const headers = { 'Content-Type': 'application/json' };
      await fetch('/api/login', { method: 'POST', headers, body: JSON.stringify({ user, password }) });
      return performance.now() - t0;
    }, [server.user, server.password]));
  }
  logins.sort((a, b) => a - b);
  const rows = await page.$$eval('#statistics tbody tr', (r) => r.length);
  const charts = await page.$$eval('#charts canvas', (c) => c.length);
  const warm = times.slice(1).sort((a, b) => a - b);
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`report ${report}: ${rows} answer rows, ${charts} charts; "${survey.topic}"`);
  console.log(`login -> drawn report, first run: ${ms(times[0])}`);
  if (warm.length)
    console.log(`login -> drawn report, ${warm.length} runs: min ${ms(warm[0])}, p50 ${ms(percentile(warm, 50))}, ` +
      `p90 ${ms(percentile(warm, 90))}, max ${ms(warm[warm.length - 1])} (target p50 < 500 ms)`);
  const median = (name) => percentile(marks.slice(1).map((m) => m[name]).sort((a, b) => a - b), 50);
  // The same span inside the page, from the submit to the last chart drawn: without the time
  // the test driver takes to click and to notice.
  const inPage = marks.slice(1).map((m) => m['moxe:charts'] - m['moxe:login']).sort((a, b) => a - b);
  if (warm.length)
    console.log(`inside the page, submit -> charts drawn: p50 ${ms(percentile(inPage, 50))}, p90 ${ms(percentile(inPage, 90))}`);
  if (warm.length)
    console.log(`report page, p50 from its start: data ${ms(median('moxe:data'))}, table ${ms(median('moxe:table'))}, ` +
      `charts drawn ${ms(median('moxe:charts'))}`);
  console.log(`POST /api/login alone, ${logins.length} runs: p50 ${ms(percentile(logins, 50))}; ` +
    `machine load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`);
} finally {
  await chrome.close();
  await server.stop();
}
