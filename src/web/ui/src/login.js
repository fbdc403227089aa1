// The login page: user ID and password, the server's answer shown as it comes, and back to
// the page that sent the operator here.
import { api } from './api.js';
import { h } from './dom.js';
import { frame, errorBox } from './layout.js';
import { T } from './texts.js';

// Only a path of this site is a place to return to (never another host: "//x" or "http:").
export function safeNext(next) {
  if (typeof next !== 'string' || !next.startsWith('/') || next.startsWith('//') || next.startsWith('/\\'))
    return '/';
  return next;
}

// `goOn(url)` shows the page the operator came for once the login has succeeded.
export function loginPage(goOn) {
  const params = new URLSearchParams(location.search);
  const next = safeNext(params.get('next'));
  const { main } = frame({ banner: T.appTitle, title: T.loginTitle, who: null });

  const user = h('input', { id: 'user', name: 'user', type: 'text', autocomplete: 'username', required: true,
    maxlength: 32, autocapitalize: 'off', spellcheck: 'false' });
  const password = h('input', { id: 'password', name: 'password', type: 'password',
    autocomplete: 'current-password', required: true, maxlength: 256 });
  const submit = h('button', { type: 'submit', class: 'primary' }, T.loginButton);
  const message = h('div', { class: 'login-message' });
  const reason = params.get('reason');
  if (reason === 'logout') message.append(h('p', { class: 'note', role: 'status' }, T.loggedOut));
  if (reason === 'expired') message.append(h('p', { class: 'note', role: 'status' }, T.sessionEnded));

  const form = h(
    'form',
    { class: 'login-form', novalidate: true, onsubmit: onSubmit },
    h('h2', {}, T.loginTitle),
    h('p', {}, T.loginIntro),
    h('div', { class: 'field' }, h('label', { for: 'user' }, T.userId), user),
    h('div', { class: 'field' }, h('label', { for: 'password' }, T.password), password),
    message,
    submit,
  );
  main.append(form);
  user.focus();
  document.body.dataset.state = 'ready';

  async function onSubmit(event) {
    event.preventDefault();
    if (!user.value.trim() || !password.value) {
      message.replaceChildren(errorBox(T.loginMissing));
      (user.value.trim() ? password : user).focus();
      return;
    }
    submit.disabled = true;
    performance.mark('moxe:login');
    // The chart library loads while the server checks the password, so the first report
    // finds it in the browser's cache.
    import('./charts.js').catch(() => {});
    try {
      const who = await api.login(user.value.trim(), password.value);
      if (who && who.user) sessionStorage.setItem('moxe.operator', JSON.stringify(who));
      goOn(next);
    } catch (e) {
      password.value = '';
      message.replaceChildren(errorBox(e.message));
      password.focus();
      submit.disabled = false;
    }
  }
}
