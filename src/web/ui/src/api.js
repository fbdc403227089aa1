// The JSON API of moxe-web as the pages use it. Every failure becomes an ApiError with the
// server's Korean text (or one of ours when the server could not be reached); a 401 on any
// call but the login sends the browser to the login page, which brings it back afterwards.
import { T } from './texts.js';

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// The login page's address for coming back to the current page after logging in.
export function loginUrl(reason) {
  const next = location.pathname + location.search;
  const params = new URLSearchParams();
  if (next !== '/' && next !== '/login') params.set('next', next);
  if (reason) params.set('reason', reason);
  const qs = params.toString();
  return '/login' + (qs ? '?' + qs : '');
}

async function request(method, path, body) {
  const init = { method, headers: { Accept: 'application/json' }, credentials: 'same-origin' };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch {
    throw new ApiError(0, T.network);
  }
  let data = null;
  if ((response.headers.get('Content-Type') || '').includes('application/json')) {
    try {
      data = await response.json();
    } catch {
      data = null;
    }
  }
  if (response.ok) return data;
  const message = data && typeof data.error === 'string' ? data.error : T.serverError(response.status);
  throw new ApiError(response.status, message);
}

// Calls a path that needs a session; without one, leaves for the login page and never settles.
async function authed(method, path, body) {
  try {
    return await request(method, path, body);
  } catch (e) {
    if (e instanceof ApiError && e.status === 401) {
      location.assign(loginUrl('expired'));
      return new Promise(() => {});
    }
    throw e;
  }
}

export const api = {
  login: (user, password) => request('POST', '/api/login', { user, password }),
  logout: () => request('POST', '/api/logout', {}),
  // Who is logged in: {user, name, org}; an ApiError 401 when nobody is.
  session: () => request('GET', '/api/session'),
  surveys: (filters) => authed('GET', '/api/surveys?' + new URLSearchParams(filters)),
  criteria: (date, seq) => authed('GET', `/api/surveys/${date}/${seq}/criteria`),
  statistics: (date, seq) => authed('GET', `/api/surveys/${date}/${seq}/statistics`),
};

// Fetches a download: {blob, filename}. Failures are ApiErrors like those of the JSON calls,
// so an expired session or a stopped monitor is said on the page instead of being saved as
// a file that holds an error text.
export async function fetchFile(url, fallbackName) {
  let response;
  try {
    response = await fetch(url, { credentials: 'same-origin' });
  } catch {
    throw new ApiError(0, T.network);
  }
  if (!response.ok) {
    let message = T.serverError(response.status);
    try {
      const data = await response.json();
      if (typeof data?.error === 'string') message = data.error;
    } catch {
      // not JSON: keep our own text
    }
    if (response.status === 401) {
      location.assign(loginUrl('expired'));
      return new Promise(() => {});
    }
    throw new ApiError(response.status, message);
  }
  const disposition = response.headers.get('Content-Disposition') || '';
  const m = /filename="?([^";]+)"?/i.exec(disposition);
  return { blob: await response.blob(), filename: m ? m[1] : fallbackName };
}

// The address of a survey's download in one of the formats `xlsx`, `csv`, `slk`.
export function downloadUrl(date, seq, format) {
  return `/api/surveys/${date}/${seq}/statistics.${format}`;
}
