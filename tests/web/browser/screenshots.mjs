// The pictures of the pages in docs/: the survey search and the report of the newest demo
// survey, in Debian's headless Chromium against moxe-web over the demo database.
//   cmake --build build --target web_ui_screenshots      (writes docs/web-search.png and
//                                                          docs/web-report.png)
import { join, resolve } from 'node:path';
import { browser, logIn, serve } from './support.mjs';

const out = resolve(process.argv[2] ?? 'docs');
const server = await serve({ data: 'demo' });
const chrome = await browser({ viewport: { width: 1280, height: 560 } });
try {
  const page = await chrome.context.newPage();
  await logIn(page, server, '/');
  await page.mouse.move(0, 0); // no row under the pointer
  await page.screenshot({ path: join(out, 'web-search.png') });
  const href = await page.getAttribute('#survey-list tbody tr:first-child a', 'href');
  await page.goto(server.base + href);
  await page.waitForSelector('body[data-state=ready]');
  await page.screenshot({ path: join(out, 'web-report.png'), fullPage: true });
  console.log(`wrote ${join(out, 'web-search.png')} and ${join(out, 'web-report.png')}`);
} finally {
  await chrome.close();
  await server.stop();
}
