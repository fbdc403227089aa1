// What the browser tests, the screenshots and the benchmark share: a temporary installation
// root with a database, a real moxe-monitor and moxe-web on free loopback ports, and Debian's
// Chromium driven headless by playwright-core with an empty profile.
//
// The programs and folders come from the environment that ctest sets:
//   MOXE_ADMIN_EXE, MOXE_MONITOR_EXE, MOXE_WEB_EXE   the built programs
//   MOXE_INSTALL_TREE                                the source's install/ tree
//   MOXE_WEB_ASSETS                                  the built pages (moxe-web --assets)
//   MOXE_BROWSER_MODULES                             node_modules holding playwright-core
import { spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const CHROMIUM = '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
export const PASSWORD = 'Test-비밀번호-1';

function env(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run through ctest)`);
  return value;
}

// A child process whose output is kept, with a wait for a line and a bounded stop.
class Child {
  constructor(exe, args, options) {
    this.name = exe.split('/').pop();
    this.output = '';
    this.proc = spawn(exe, args, { ...options, stdio: ['pipe', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    for (const stream of [this.proc.stdout, this.proc.stderr]) stream.on('data', (d) => (this.output += d));
  }

  // The first output line that contains `text`; fails after `ms` or when the program ends.
  waitFor(text, ms = 30000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => done(new Error(`${this.name}: no "${text}" within ${ms} ms:\n${this.output}`)), ms);
      const check = () => {
        const line = this.output.split('\n').find((l) => l.includes(text));
        if (line) done(null, line);
      };
      const done = (err, line) => {
        clearTimeout(timer);
        this.proc.stdout.off('data', check);
        this.proc.stderr.off('data', check);
        if (err) reject(err);
        else resolve(line);
      };
      this.proc.stdout.on('data', check);
      this.proc.stderr.on('data', check);
      this.exited.then(({ code }) => done(new Error(`${this.name} ended (${code}) before "${text}":\n${this.output}`)));
      check();
    });
  }

  // SIGTERM, then SIGKILL when it has not ended after `ms`.
  async stop(ms = 10000) {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return this.exited;
    this.proc.kill('SIGTERM');
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), ms);
    const result = await this.exited;
    clearTimeout(timer);
    return result;
  }
}

// Runs a program to its end (at most `ms`); resolves with its exit code and output.
export function run(exe, args, { input, ...options } = {}, ms = 120000) {
  const child = new Child(exe, args, options);
  child.proc.stdin.end(input ?? '');
  const timer = setTimeout(() => child.proc.kill('SIGKILL'), ms);
  return child.exited.then(({ code }) => {
    clearTimeout(timer);
    return { code, output: child.output };
  });
}

async function must(exe, args, options) {
  const r = await run(exe, args, options);
  if (r.code !== 0) throw new Error(`${exe} ${args.join(' ')} failed (${r.code}):\n${r.output}`);
  return r.output;
}

// Local date `days` from today as YYYYMMDD.
export function localDate(days) {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days);
  return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}`;
}

// The data set of the end-to-end tests: survey 20240105/1 (five days ago to 25 ahead, in
// progress, 1,234 respondents in their twenties and four at the edges of the bands) and
// survey 20231101/7 (60 to 40 days ago, finished).
export const RECENT = { start: localDate(-5), end: localDate(25) };
export const OLD = { start: localDate(-60), end: localDate(-40) };

function writeImport(dir) {
  const files = {
    'operators.csv': 'user_id,name,org_code\n7059,가나다,DELM\n',
    'surveys.csv':
      'work_date,work_seq,topic,target,age_from,age_to,region,carrier,lost_phone,' +
      'handset_released,gift_given,date_basis,start_date,end_date,progress\n' +
      `20240105,1,"분실폰 찾기, ""빠른"" 만족도 조사",2,20,50,01,02,01,Y,N,2,${RECENT.start},${RECENT.end},Y\n` +
      `20231101,7,습득폰 반환 절차 조사,6,**,**,**,**,**,N,Y,1,${OLD.start},${OLD.end},N\n`,
    'questions.csv':
      'work_date,work_seq,question_no,question_text\n20240105,1,1,서비스에 만족하십니까?\n' +
      '20240105,1,2,"반환 절차는 ""쉬웠""습니까, 어려웠습니까?"\n20231101,7,1,다시 이용하시겠습니까?\n',
    'answers.csv':
      'work_date,work_seq,question_no,answer_no,answer_text\n20240105,1,1,1,만족\n20240105,1,1,2,불만족\n' +
      '20240105,1,2,1,쉬웠다\n20240105,1,2,2,어려웠다\n20231101,7,1,1,예\n20231101,7,1,2,아니오\n',
  };
  let respondents = 'work_date,work_seq,respondent_id,age\n';
  let responses = 'work_date,work_seq,respondent_id,question_no,answer_no\n';
  for (let i = 1; i <= 1234; i++) {
    respondents += `20240105,1,T${i},25\n`;
    responses += `20240105,1,T${i},1,1\n`;
  }
  respondents += '20240105,1,A9,9\n20240105,1,A15,15\n20240105,1,A99,99\n20240105,1,A100,100\n';
  responses += '20240105,1,A9,1,1\n20240105,1,A100,1,1\n20240105,1,A15,1,2\n20240105,1,A99,1,2\n' +
    '20240105,1,A15,2,1\n20240105,1,A99,2,1\n';
  files['respondents.csv'] = respondents;
  files['responses.csv'] = responses;
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
}

// What the window's grid shows for survey 20240105/1, header first.
export const EXPECTED_GRID = [
  ['', '10대', '20대', '30대', '40대', '50대', '60대', '70대', '80대', '90대', '합계'],
  ['1.서비스에 만족하십니까? - 만족', '0', '1,234', '0', '0', '0', '0', '0', '0', '0', '1,236'],
  ['1.서비스에 만족하십니까? - 불만족', '1', '0', '0', '0', '0', '0', '0', '0', '1', '2'],
  ['2.반환 절차는 "쉬웠"습니까, 어려웠습니까? - 쉬웠다', '1', '0', '0', '0', '0', '0', '0', '0', '1', '2'],
  ['2.반환 절차는 "쉬웠"습니까, 어려웠습니까? - 어려웠다', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'],
  ['합계', '1', '1,234', '0', '0', '0', '0', '0', '0', '1', '1,238'],
];

// A root with a database (`data`: 'import' the data set above, or 'demo' the demo surveys),
// operator 7059's password, moxe-monitor and moxe-web. `stop()` ends both and removes it all.
export async function serve({ data = 'import', demoResponses } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'moxe-web-ui.'));
  const children = [];
  const stop = async () => {
    for (const c of children.reverse()) await c.stop();
    rmSync(root, { recursive: true, force: true });
  };
  try {
    cpSync(env('MOXE_INSTALL_TREE'), root, { recursive: true });
    for (const dir of ['bin', 'var', 'Temp', 'drive_c/WINDOWS/TEMP', 'drive_c/WINDOWS/system32'])
      mkdirSync(join(root, dir), { recursive: true });
    const options = { env: { ...process.env, MOXE_ROOT: root }, cwd: root };
    const admin = env('MOXE_ADMIN_EXE');
    await must(admin, ['init'], options);
    if (data === 'demo') {
      await must(admin, ['demo', ...(demoResponses ? ['--responses', String(demoResponses)] : [])], options);
    } else {
      const dir = join(root, 'import');
      mkdirSync(dir);
      writeImport(dir);
      await must(admin, ['import', dir], options);
    }
    await must(admin, ['passwd', '7059'], { ...options, input: PASSWORD + '\n' });

    const monitor = new Child(env('MOXE_MONITOR_EXE'), ['--port', '0', '--write-env', '--threads', '2'], options);
    children.push(monitor);
    await monitor.waitFor('listening on');
    const web = new Child(env('MOXE_WEB_EXE'),
      ['--port', '0', '--threads', '4', '--assets', env('MOXE_WEB_ASSETS')], options);
    children.push(web);
    const line = await web.waitFor('listening on http');
    const base = line.slice(line.indexOf('http')).trim();
    return { root, base, user: '7059', password: PASSWORD, web, monitor, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

// Chromium with an empty profile of its own; `close()` ends it and removes the profile.
export async function browser({ viewport = { width: 1280, height: 900 } } = {}) {
  const require = createRequire(join(env('MOXE_BROWSER_MODULES'), 'noop.js'));
  const { chromium } = require('playwright-core');
  const profile = mkdtempSync(join(tmpdir(), 'moxe-chromium.'));
  // Korean as on the centre's desks: date fields then read "2026. 11. 12." (the Korean
  // texts of Chromium come with Debian's chromium-l10n).
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_ARGS, '--lang=ko-KR'],
    env: { ...process.env, LANG: 'ko_KR.UTF-8', LANGUAGE: 'ko' },
    locale: 'ko-KR',
    viewport,
    acceptDownloads: true,
  });
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// Logs in through the login page of `base`; ends when the page behind the login is ready.
export async function logIn(page, server, next = '/') {
  await page.goto(`${server.base}/login?next=${encodeURIComponent(next)}`);
  await page.fill('#user', server.user);
  await page.fill('#password', server.password);
  await page.click('form.login-form button[type=submit]');
  await page.waitForURL((url) => url.pathname === next.split('?')[0]);
  await page.waitForSelector('body[data-state=ready]');
}

// Waits until `predicate` (run in the page, with `arg`) is true; fails after `ms`. The pages'
// Content-Security-Policy forbids the eval that page.waitForFunction needs, so this asks the
// page again and again instead.
export async function until(page, predicate, arg, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await page.evaluate(predicate, arg)) return;
    if (Date.now() > end) throw new Error(`not within ${ms} ms: ${predicate}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
