// Functions through supabase-js: invoke with a user's token and with the anon key, the
// gateway's refusals and the unknown-function answer.
import { assert, anon, anonKey, finish, newUser, sign, test, url } from './harness.mjs';

const a = newUser();

await test('invoke health as a user and as anon', async () => {
  const asUser = await a.client.functions.invoke('health', { body: { ping: 1 } });
  assert.equal(asUser.error, null);
  assert.deepEqual(asUser.data, { status: 'ok', role: 'authenticated', user_id: a.id });
  const asAnon = await anon.functions.invoke('health', { method: 'GET' });
  assert.equal(asAnon.error, null);
  assert.deepEqual(asAnon.data, { status: 'ok', role: 'anon', user_id: null });
});

await test('an unknown function is a 404 the client reports as FunctionsHttpError', async () => {
  const r = await a.client.functions.invoke('nao-existe');
  assert.equal(r.error?.name, 'FunctionsHttpError');
  assert.equal(r.error.context.status, 404);
  assert.equal(r.error.context.headers.get('sb-error-code'), 'NOT_FOUND');
  assert.deepEqual(await r.error.context.json(), { code: 'NOT_FOUND', message: 'Requested function was not found' });
});

await test('the gateway refuses missing, forged and expired tokens', async () => {
  const none = await fetch(`${url}/functions/v1/health`, { method: 'POST', headers: { apikey: anonKey } });
  assert.equal(none.status, 401);
  assert.deepEqual(await none.json(), { code: 'UNAUTHORIZED_NO_AUTH_HEADER', message: 'Missing authorization header' });
  const forged = await fetch(`${url}/functions/v1/health`, { method: 'POST', headers: { Authorization: `Bearer ${a.token.slice(0, -3)}abc` } });
  assert.equal(forged.status, 401);
  assert.equal((await forged.json()).message, 'Invalid JWT');
  const now = Math.floor(Date.now() / 1000);
  const stale = sign({ sub: a.id, role: 'authenticated', iat: now - 7200, exp: now - 3600 });
  const expired = await fetch(`${url}/functions/v1/health`, { method: 'POST', headers: { Authorization: `Bearer ${stale}` } });
  assert.equal(expired.status, 401);
  // Unknown names are not revealed to a caller without a valid token.
  const probe = await fetch(`${url}/functions/v1/nao-existe`, { method: 'POST' });
  assert.equal(probe.status, 401);
});

finish();
