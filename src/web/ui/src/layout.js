// The frame every page shares: a header with the program's title and the logged-in operator,
// the navy banner of the window with the page's name, the page's main part and the window's
// status bar ("메세지" | the outcome | the operator).
import { api } from './api.js';
import { h, fill } from './dom.js';
import { T } from './texts.js';

// The operator as the window's status bar writes it: [7059]가나다.
export function operatorText(who) {
  return who && who.user ? `[${who.user}]${who.name ?? ''}` : '';
}

// Builds the frame into document.body and returns its parts. `who` is the logged-in operator
// or null (the login page).
export function frame({ banner, title, who }) {
  document.title = `${title} - ${T.appTitle}`;
  const status = h('p', { class: 'status-text', role: 'status', 'aria-live': 'polite' });
  const main = h('main', { id: 'main', tabindex: '-1' });
  const header = h(
    'header',
    { class: 'app-header' },
    h('span', { class: 'app-title' }, `${T.appTitle}(${T.programId})`),
    who ? h('span', { class: 'operator' }, operatorText(who)) : null,
    who ? h('button', { type: 'button', class: 'logout', onclick: logout }, T.logout) : null,
  );
  fill(
    document.body,
    h('a', { class: 'skip-link', href: '#main' }, T.skipToMain),
    header,
    h('h1', { class: 'banner' }, banner),
    main,
    h(
      'footer',
      { class: 'status-bar' },
      h('span', { class: 'status-label' }, T.message),
      status,
      h('span', { class: 'status-operator' }, operatorText(who)),
    ),
  );
  return {
    main,
    // Writes the outcome of the last action into the status bar; `error` marks a failure.
    setStatus(text, error = false) {
      status.textContent = text;
      status.classList.toggle('error', error);
    },
  };
}

async function logout() {
  try {
    await api.logout();
  } catch {
    // Leaving is what the operator asked for; the server forgets the session on its own.
  }
  location.assign('/login?reason=logout');
}

// A visible error box that screen readers announce.
export function errorBox(message) {
  return h('p', { class: 'error-box', role: 'alert' }, message);
}
