// The one script of the pages: it picks the page by the address. The server answers every
// page address with the same shell (index.html); the API decides who may see what.
import { api, loginUrl } from './api.js';
import { h } from './dom.js';
import { loginPage } from './login.js';
import { frame, errorBox } from './layout.js';
import { reportPage } from './report.js';
import { searchPage } from './search.js';
import { T } from './texts.js';

// Who is logged in: the server's answer, else what the login left in this tab. Null when the
// server says nobody is: the page then goes to the login.
async function operator() {
  try {
    const who = await api.session();
    if (who && who.user) return who;
  } catch (e) {
    if (e.status === 401) return null;
  }
  try {
    return JSON.parse(sessionStorage.getItem('moxe.operator') || '{}');
  } catch {
    return {};
  }
}

// Shows the page of `url` without loading the document again (after the login: the scripts
// are here already); the login leaves no entry in the history to go back to.
function replacePage(url) {
  history.replaceState(null, '', url);
  document.body.dataset.state = 'loading';
  start();
}

async function start() {
  const path = location.pathname;
  if (path === '/login' || path === '/login.html') return loginPage(replacePage);
  const whoCall = operator();
  // The report asks for its data at once, while the server says who is logged in.
  if (path.startsWith('/surveys/')) return reportPage(whoCall);
  const who = await whoCall;
  if (who === null) return location.replace(loginUrl());
  if (path === '/' || path === '/index.html') return searchPage(who);
  const ui = frame({ banner: T.appTitle, title: T.notFoundPage, who });
  ui.main.append(errorBox(T.notFoundPage), h('p', {}, h('a', { href: '/' }, T.searchTitle)));
  document.body.dataset.state = 'ready';
}

// The search keeps its filters in the address; going back through them shows them again.
window.addEventListener('popstate', () => location.reload());
start();
