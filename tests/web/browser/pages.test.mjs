// The pages of moxe-web in a real browser: Debian's Chromium, headless, against moxe-web and
// moxe-monitor over an imported database. One operator's session from the first page without
// a session to the logout; the steps run in order and share the browser.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { browser, EXPECTED_GRID, localDate, OLD, RECENT, serve, until } from './support.mjs';

const dashed = (d) => `${d.slice(0, 4)}-${d.slice(4, 6)}-${d.slice(6, 8)}`;

// The statistics table as texts: the header row, then every body and total row.
function tableTexts(page) {
  return page.$$eval('#statistics tr', (rows) => rows.map((r) => [...r.children].map((c) => c.textContent.trim())));
}

// Pixels of a canvas that are not transparent: a drawn chart has thousands.
function paintedPixels(page, selector) {
  return page.$eval(selector, (canvas) => {
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) n++;
    return n;
  });
}

describe('the pages in Chromium', () => {
  let server;
  let chrome;
  let page;
  const errors = [];
  const requests = [];

  before(async () => {
    server = await serve();
    chrome = await browser();
    page = await chrome.context.newPage();
    page.setDefaultTimeout(15000);
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => m.text().includes('Content Security Policy') && errors.push(m.text()));
    page.on('request', (r) => requests.push(r.url()));
  });

  after(async () => {
    await chrome?.close();
    await server?.stop();
  });

  test('a page without a session goes to the login and comes back after it', async () => {
    await page.goto(`${server.base}/surveys/20240105/1?view=row`);
    await page.waitForURL((u) => u.pathname === '/login');
    assert.equal(new URL(page.url()).searchParams.get('next'), '/surveys/20240105/1?view=row');
    assert.equal(await page.textContent('h1'), '설문결과 통계 조회 (연령)');
  });

  test('a wrong password is refused with the server\'s text and the form stays', async () => {
    await page.fill('#user', server.user);
    await page.fill('#password', 'not the password');
    await page.press('#password', 'Enter');
    const error = await page.waitForSelector('.error-box');
    assert.match(await error.textContent(), /비밀번호/);
    assert.equal(await page.inputValue('#password'), '');
    assert.equal(new URL(page.url()).pathname, '/login');
  });

  test('logging in leads to the page that asked for it', async () => {
    await page.fill('#password', server.password);
    await page.press('#password', 'Enter');
    await page.waitForURL((u) => u.pathname === '/surveys/20240105/1');
    await page.waitForSelector('body[data-state=ready]');
    assert.equal(await page.getAttribute('#statistics', 'data-view'), 'row');
    assert.equal((await page.textContent('.operator')).trim(), '[7059]가나다');
  });

  test('the search opens with the picker\'s defaults and lists the surveys', async () => {
    await page.goto(`${server.base}/`);
    await page.waitForSelector('body[data-state=ready]');
    assert.equal(await page.inputValue('#by'), 'start');
    assert.equal(await page.inputValue('#from'), dashed(localDate(-30)));
    assert.equal(await page.inputValue('#to'), dashed(localDate(0)));
    assert.equal(await page.inputValue('#state'), 'all');
    // Only the recent survey started within the last 30 days.
    const rows = await page.$$eval('#survey-list tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    const recent = ['1', '입고일자기준', dashed(RECENT.start), dashed(RECENT.end), '진행중', '분실폰 찾기, "빠른" 만족도 조사'];
    assert.deepEqual(rows, [recent]);
    assert.match(await page.textContent('.status-text'), /^1건이 조회 되었습니다\.$/);
  });

  test('the filters search by end date and state, and the list sorts by a column', async () => {
    await page.selectOption('#by', 'end');
    await page.fill('#from', dashed(localDate(-90)));
    await page.selectOption('#state', 'N');
    await page.click('#inquiry');
    await until(page, () => document.querySelectorAll('#survey-list tbody tr').length === 1 &&
      document.querySelector('#survey-list tbody').textContent.includes('습득폰'));
    const url = new URL(page.url());
    assert.equal(url.searchParams.get('by'), 'end');
    assert.equal(url.searchParams.get('from'), localDate(-90));
    assert.equal(url.searchParams.get('state'), 'N');
    assert.ok((await page.textContent('#survey-list tbody')).includes(dashed(OLD.end)));

    await page.fill('#to', dashed(localDate(60)));
    await page.selectOption('#state', 'all');
    await page.click('#inquiry');
    await until(page, () => document.querySelectorAll('#survey-list tbody tr').length === 2);
    const topics = () => page.$$eval('#survey-list tbody td:last-child', (tds) => tds.map((td) => td.textContent));
    // By end date, the newest first.
    assert.deepEqual(await topics(), ['분실폰 찾기, "빠른" 만족도 조사', '습득폰 반환 절차 조사']);
    await page.click('button.sort[data-key=topic]');
    await page.click('button.sort[data-key=topic]'); // the second click sorts descending
    assert.deepEqual(await topics(), ['습득폰 반환 절차 조사', '분실폰 찾기, "빠른" 만족도 조사']);
    assert.equal(await page.getAttribute('th:has(button[data-key=topic])', 'aria-sort'), 'descending');
    assert.equal(new URL(page.url()).searchParams.get('sort'), '-topic');
  });

  test('a survey of the list opens its report with the criteria and the window\'s grid', async () => {
    await page.goto(`${server.base}/?from=&to=`);
    await page.click('#survey-list a:has-text("분실폰 찾기")');
    await page.waitForURL((u) => u.pathname === '/surveys/20240105/1');
    await page.waitForSelector('body[data-state=ready]');
    assert.deepEqual(await tableTexts(page), EXPECTED_GRID);
    assert.equal(await page.$$eval('#statistics th[scope=col]', (t) => t.length), 10);
    assert.equal(await page.$$eval('#statistics th[scope=row]', (t) => t.length), 5);
    const criteria = Object.fromEntries(await page.$$eval('#criteria > div', (ds) =>
      ds.map((d) => [d.querySelector('dt').textContent, d.querySelector('dd').textContent])));
    assert.equal(criteria['설문주제'], '분실폰 찾기, "빠른" 만족도 조사');
    assert.equal(criteria['대상자구분'], '상담원');
    assert.equal(criteria['연령대구분'], '20대 ~ 50대');
    assert.equal(criteria['핸드폰 출고여부'], 'YES');
    assert.equal(criteria['사은품전달여부'], 'No');
    assert.equal(criteria['일자기준'], '입고일자기준');
    assert.equal(criteria['설문기간'], `${dashed(RECENT.start)} ~ ${dashed(RECENT.end)}`);
    assert.equal(await page.textContent('.status-text'), '조회 되었습니다.');
  });

  test('the switch shows row and column shares, also from the keyboard', async () => {
    await page.check('input[name=view][value=row]');
    let rows = await tableTexts(page);
    assert.deepEqual(rows[1].slice(1), ['0.0%', '99.8%', '0.0%', '0.0%', '0.0%', '0.0%', '0.0%', '0.0%', '0.0%', '100.0%']);
    assert.deepEqual(rows[4].slice(1), Array(10).fill('-')); // no answers: no base for a share
    assert.equal(new URL(page.url()).searchParams.get('view'), 'row');

    await page.focus('input[name=view][value=row]');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.getAttribute('#statistics', 'data-view'), 'col');
    rows = await tableTexts(page);
    // 10대: one respondent said 불만족 to question 1 and 쉬웠다 to question 2.
    assert.deepEqual(rows[1].slice(1, 3), ['0.0%', '100.0%']);
    assert.deepEqual(rows[2].slice(1, 3), ['100.0%', '0.0%']);
    assert.deepEqual(rows[3].slice(1, 3), ['100.0%', '-']);
    assert.equal(new URL(page.url()).searchParams.get('view'), 'col');
  });

  test('a chart is drawn for each question, grouped and 100 % stacked', async () => {
    assert.equal(await page.$$eval('#charts canvas', (c) => c.length), 2);
    const captions = await page.$$eval('#charts figcaption', (f) => f.map((x) => x.textContent));
    assert.deepEqual(captions, ['1. 서비스에 만족하십니까?', '2. 반환 절차는 "쉬웠"습니까, 어려웠습니까?']);
    assert.ok((await paintedPixels(page, '#charts figure:first-child canvas')) > 2000);
    await page.check('input[name=chart][value=stacked]');
    assert.ok((await paintedPixels(page, '#charts figure:first-child canvas')) > 2000);
    assert.equal(new URL(page.url()).searchParams.get('chart'), 'stacked');
  });

  test('the query button shows the query text', async () => {
    await page.click('#show-query');
    assert.equal(await page.getAttribute('#query', 'open'), '');
    assert.match(await page.textContent('#query pre'), /SELECT/i);
  });

  test('the spreadsheet downloads as a real .xlsx file', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('a.download[data-format=xlsx]')]);
    assert.equal(download.suggestedFilename(), 'MOXET250Q_20240105_1.xlsx');
    const bytes = readFileSync(await download.path());
    assert.equal(bytes.subarray(0, 4).toString('latin1'), 'PK\x03\x04'); // a zip, as .xlsx files are
    assert.ok(bytes.includes(Buffer.from('xl/worksheets/sheet1.xml')));
  });

  test('an unknown survey shows the service\'s message', async () => {
    await page.goto(`${server.base}/surveys/20240106/9`);
    await page.waitForSelector('body[data-state=ready]');
    assert.equal(await page.textContent('.error-box'), '해당 설문이 없습니다.');
  });

  test('the report prints on A4 landscape without its controls', async () => {
    await page.goto(`${server.base}/surveys/20240105/1`);
    await page.waitForSelector('body[data-state=ready]');
    await page.emulateMedia({ media: 'print' });
    for (const selector of ['.toolbar', '#view-switch', '.status-bar', 'button.logout'])
      assert.equal(await page.$eval(selector, (e) => getComputedStyle(e).display), 'none', selector);
    const pdf = (await page.pdf({ preferCSSPageSize: true })).toString('latin1');
    const box = /\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/.exec(pdf);
    assert.ok(box, 'the PDF names its page size');
    assert.deepEqual([Math.round(box[1]), Math.round(box[2])], [842, 595]); // A4 landscape in points
    await page.emulateMedia({ media: 'screen' });
  });

  test('a stopped monitor is said on the report and on a download, in the window\'s words', async () => {
    await server.monitor.stop();
    await page.click('#reload');
    await page.waitForSelector('body[data-state=ready] .error-box');
    assert.match(await page.textContent('.error-box'), /TMAX Server를 찾을수 없습니다/);
    await page.goto(`${server.base}/surveys/20240105/1`);
    await page.waitForSelector('body[data-state=ready]');
    await page.click('a.download[data-format=csv]');
    await until(page, () => document.querySelector('.status-text').classList.contains('error'));
    assert.match(await page.textContent('.status-text'), /TMAX Server를 찾을수 없습니다/);
  });

  test('logging out ends the session: the pages go to the login again', async () => {
    await page.goto(`${server.base}/`);
    await page.waitForSelector('body[data-state=ready]');
    await page.click('button.logout');
    await page.waitForURL((u) => u.pathname === '/login');
    assert.equal(await page.textContent('.note'), '로그아웃 되었습니다.');
    await page.goto(`${server.base}/surveys/20240105/1`);
    await page.waitForURL((u) => u.pathname === '/login');
    const status = await page.evaluate(() => fetch('/api/surveys').then((r) => r.status));
    assert.equal(status, 401);
    assert.deepEqual(errors, []);
  });

  test('nothing was loaded from another host', () => {
    const foreign = requests.filter((url) => !url.startsWith(server.base + '/') && !url.startsWith('blob:'));
    assert.deepEqual(foreign, []);
    assert.ok(requests.some((url) => /\/assets\/charts-\w+\.js$/.test(url)));
  });
});
