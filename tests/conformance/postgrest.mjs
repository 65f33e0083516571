// The official JavaScript client against localbase where PostgREST's answers are easy to get
// wrong, on a schema of this suite's own (postgrest_schema.sql): range operators, exact
// counts on updates and scalar functions, a bare embedded count, links through views, a
// table linking to itself, a computed field, ambiguity hints, two embeds under one name,
// tx=rollback and max-affected on functions, aggregates under embeds and spreads, planned
// counts, error wording, GeoJSON and plans.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { anon, anonKey, assert, finish, psql, repo, serviceKey, test, url } from './harness.mjs';

psql(readFileSync(path.join(repo, 'tests/conformance/postgrest_schema.sql'), 'utf8'));

const names = (rows) => rows.map((r) => r.username).sort();
const rest = (target, init = {}) =>
  fetch(`${url}/rest/v1/${target}`, {
    ...init,
    headers: { apikey: anonKey, Authorization: `Bearer ${anonKey}`, 'Content-Type': 'application/json', ...init.headers },
  });

await test('nxl keeps ranges that do not reach left of the value, nxr right of it', async () => {
  const left = await anon.from('users').select('username').rangeGte('age_range', '[2,25)');
  assert.equal(left.error, null);
  assert.deepEqual(names(left.data), ['bia', 'caio']);
  const right = await anon.from('users').select('username').rangeLte('age_range', '[2,25)');
  assert.equal(right.error, null);
  assert.deepEqual(names(right.data), ['ana', 'bia']);
});

await test('count=exact on an update and on a function answering one value', async () => {
  const upd = await anon.from('users').update({ age_range: '[1,10)' }, { count: 'exact' }).in('username', ['ana', 'bia']);
  assert.equal(upd.error, null);
  assert.equal(upd.count, 2);
  const raw = await rest('users?username=eq.caio', {
    method: 'PATCH', headers: { Prefer: 'count=exact' }, body: JSON.stringify({ age_range: '[30,40)' }),
  });
  assert.equal(raw.status, 204);
  assert.equal(raw.headers.get('content-range'), '0-0/1');
  await anon.from('users').update({ age_range: '[10,20)' }).eq('username', 'bia');

  const fn = await anon.rpc('user_count', {}, { count: 'exact' });
  assert.equal(fn.error, null);
  assert.equal(fn.data, 3);
  assert.equal(fn.count, 1);
});

await test('a bare count in an embed counts the related rows', async () => {
  const { data, error } = await anon.from('users').select('username, posts(count)').order('username');
  assert.equal(error, null, JSON.stringify(error));
  assert.deepEqual(data, [
    { username: 'ana', posts: [{ count: 2 }] },
    { username: 'bia', posts: [{ count: 1 }] },
    { username: 'caio', posts: [{ count: 0 }] },
  ]);
});

await test('a link by its column is the table\'s, views over the table do not make it ambiguous', async () => {
  const { data, error } = await anon.from('profiles').select('id, username(username, age_range)').order('id');
  assert.equal(error, null, JSON.stringify(error));
  assert.deepEqual(data, [
    { id: 1, username: { username: 'ana', age_range: '[1,10)' } },
    { id: 2, username: { username: 'bia', age_range: '[10,20)' } },
  ]);
  // A view is still reached by its name.
  const viaView = await anon.from('profiles').select('id, users_public(username)').eq('id', 2).single();
  assert.equal(viaView.error, null, JSON.stringify(viaView.error));
  assert.deepEqual(viaView.data, { id: 2, users_public: { username: 'bia' } });
});

await test('a table linking to itself: its name gives the children, its column the parent', async () => {
  const kids = await anon.from('people').select('name, children:people(name)').eq('id', 1).single();
  assert.equal(kids.error, null, JSON.stringify(kids.error));
  assert.deepEqual(kids.data.children.map((c) => c.name).sort(), ['Mãe', 'Tio']);
  const parent = await anon.from('people').select('name, parent:parent_id(name)').eq('id', 4).single();
  assert.equal(parent.error, null, JSON.stringify(parent.error));
  assert.deepEqual(parent.data, { name: 'Neta', parent: { name: 'Mãe' } });
  const hinted = await anon.from('people').select('name, people!parent_id(name)').eq('id', 2).single();
  assert.equal(hinted.error, null, JSON.stringify(hinted.error));
  assert.deepEqual(hinted.data, { name: 'Mãe', people: [{ name: 'Neta' }] });
});

await test('a function taking the row reads as a column: selected, filtered, ordered, in an embed', async () => {
  const { data, error } = await anon.from('people').select('id, display_name').gt('id', 2).order('display_name', { ascending: false });
  assert.equal(error, null, JSON.stringify(error));
  assert.deepEqual(data, [{ id: 3, display_name: 'Tio #3' }, { id: 4, display_name: 'Neta #4' }]);
  const one = await anon.from('people').select('id').eq('display_name', 'Mãe #2');
  assert.deepEqual(one.data, [{ id: 2 }]);
  const nested = await anon.from('people').select('name, children:people(display_name)').eq('id', 2).single();
  assert.equal(nested.error, null, JSON.stringify(nested.error));
  assert.deepEqual(nested.data, { name: 'Mãe', children: [{ display_name: 'Neta #4' }] });
});

await test('an ambiguous embed names each way out once, and each works', async () => {
  const amb = await anon.from('users').select('username, messages(body)');
  assert.equal(amb.status, 300);
  assert.equal(amb.error.code, 'PGRST201');
  const hints = [...amb.error.hint.matchAll(/'(messages![a-z_]+)'/g)].map((m) => m[1]);
  assert.deepEqual(hints.sort(), ['messages!messages_receiver_fkey', 'messages!messages_sender_fkey']);
  for (const h of hints) {
    const r = await anon.from('users').select(`username, ${h}(id)`).eq('username', 'caio').single();
    assert.equal(r.error, null, JSON.stringify(r.error));
  }
});

await test('two embeds under one name are refused; aliased they answer', async () => {
  const dup = await anon.from('messages').select('id, users!sender(username), users!receiver(username)');
  assert.equal(dup.status, 400);
  assert.equal(dup.error.code, '42712');
  const ok = await anon.from('messages').select('id, from:users!sender(username), to:users!receiver(username)').eq('id', 1).single();
  assert.equal(ok.error, null, JSON.stringify(ok.error));
  assert.deepEqual(ok.data, { id: 1, from: { username: 'ana' }, to: { username: 'bia' } });
});

await test('Prefer: tx=rollback answers as done and keeps nothing', async () => {
  const patched = await rest('posts?id=eq.1', {
    method: 'PATCH', headers: { Prefer: 'tx=rollback, return=representation' }, body: JSON.stringify({ title: 'desfeito' }),
  });
  assert.equal(patched.status, 200);
  assert.equal(patched.headers.get('preference-applied'), 'tx=rollback, return=representation');
  assert.deepEqual(await patched.json(), [{ id: 1, author: 'ana', title: 'desfeito' }]);
  const called = await rest('rpc/bump_posts', { method: 'POST', headers: { Prefer: 'tx=rollback' }, body: '{}' });
  assert.equal(called.status, 200);
  assert.equal(await called.json(), 3);
  const after = await anon.from('posts').select('title').order('id');
  assert.deepEqual(after.data.map((p) => p.title), ['um', 'dois', 'três']);
});

await test('max-affected holds a function to its rows, and refuses one answering a single value', async () => {
  const over = await rest('rpc/retitle_posts', {
    method: 'POST', headers: { Prefer: 'handling=strict, max-affected=2' }, body: JSON.stringify({ p_suffix: '?' }),
  });
  assert.equal(over.status, 400);
  assert.equal((await over.json()).code, 'PGRST124');
  const titles = await anon.from('posts').select('title').order('id');
  assert.deepEqual(titles.data.map((p) => p.title), ['um', 'dois', 'três']);
  const within = await rest('rpc/retitle_posts', {
    method: 'POST', headers: { Prefer: 'handling=strict, max-affected=3, tx=rollback' }, body: JSON.stringify({ p_suffix: '?' }),
  });
  assert.equal(within.status, 200);
  assert.equal((await within.json()).length, 3);
  const scalar = await rest('rpc/user_count', { method: 'POST', headers: { Prefer: 'handling=strict, max-affected=1' }, body: '{}' });
  assert.equal(scalar.status, 400);
  assert.equal((await scalar.json()).code, 'PGRST128');
});

await test('a spread of a to-many embed answers an array per column, empty where no row links', async () => {
  const { data, error } = await anon.from('users')
    .select('username, ...posts(titles:title, id)').order('username').order('id', { referencedTable: 'posts' });
  assert.equal(error, null, JSON.stringify(error));
  assert.deepEqual(data, [
    { username: 'ana', titles: ['um', 'dois'], id: [1, 2] },
    { username: 'bia', titles: ['três'], id: [3] },
    { username: 'caio', titles: [], id: [] },
  ]);
  const nested = await anon.from('people').select('name, ...people(kids:name)').eq('id', 1).single();
  assert.equal(nested.error, null, JSON.stringify(nested.error));
  assert.deepEqual({ ...nested.data, kids: [...nested.data.kids].sort() }, { name: 'Avó', kids: ['Mãe', 'Tio'] });
});

await test('Accept-Profile and Content-Profile choose among the exposed schemas, others answer 406', async () => {
  const lab = await anon.schema('lab').from('posts').select('*');
  assert.equal(lab.error, null, JSON.stringify(lab.error));
  assert.deepEqual(lab.data, [{ id: 1, reading: 'do laboratório' }]);
  const inserted = await anon.schema('lab').from('posts').insert({ id: 2, reading: 'novo' }).select('reading');
  assert.equal(inserted.error, null, JSON.stringify(inserted.error));
  assert.deepEqual(inserted.data, [{ reading: 'novo' }]);
  const pub = await anon.from('posts').select('title').eq('id', 1).single();
  assert.equal(pub.data.title, 'um');
  const raw = await rest('posts?select=reading', { headers: { 'Accept-Profile': 'lab' } });
  assert.equal(raw.headers.get('content-profile'), 'lab');
  const hidden = await anon.schema('hidden').from('posts').select('*');
  assert.equal(hidden.status, 406);
  assert.equal(hidden.error.code, 'PGRST106');
  assert.equal(hidden.error.message, 'The schema must be one of the following: public, lab');
});

await test('aggregates, when enabled, group by the other selected columns', async () => {
  const totals = await anon.from('sales').select('seller, total:amount.sum(), count()').order('seller');
  assert.equal(totals.error, null, JSON.stringify(totals.error));
  assert.deepEqual(totals.data, [{ seller: 'ana', total: 15, count: 2 }, { seller: 'bia', total: 7, count: 1 }]);
  const whole = await anon.from('sales').select('amount.avg()::int, amount.min(), amount.max()').single();
  assert.equal(whole.error, null, JSON.stringify(whole.error));
  assert.deepEqual(whole.data, { avg: 7, min: 4.5, max: 10.5 });
  const embedded = await anon.from('users').select('username, sales(amount.sum())').eq('username', 'ana').single();
  assert.equal(embedded.error, null, JSON.stringify(embedded.error));
  assert.deepEqual(embedded.data, { username: 'ana', sales: [{ sum: 15 }] });
});

await test('aggregates beside embeds and spreads group by them', async () => {
  // An aggregate in an embed beside a spread of a to-one relation: grouped by what it spreads.
  const nested = await anon.from('users').select('username, posts(count(), ...users(age_range))').eq('username', 'ana').single();
  assert.equal(nested.error, null, JSON.stringify(nested.error));
  assert.deepEqual(nested.data, { username: 'ana', posts: [{ count: 2, age_range: '[1,10)' }] });
  // At the top: a spread column and an embed are grouping keys like plain columns.
  const spread = await anon.from('sales').select('...users(age_range), total:amount.sum()');
  assert.equal(spread.error, null, JSON.stringify(spread.error));
  assert.deepEqual([...spread.data].sort((a, b) => a.total - b.total),
    [{ age_range: '[10,20)', total: 7 }, { age_range: '[1,10)', total: 15 }]);
  const embedded = await anon.from('sales').select('seller, users(username), amount.sum()').order('seller');
  assert.equal(embedded.error, null, JSON.stringify(embedded.error));
  assert.deepEqual(embedded.data, [
    { seller: 'ana', users: { username: 'ana' }, sum: 15 },
    { seller: 'bia', users: { username: 'bia' }, sum: 7 },
  ]);
});

await test('an unknown column in an embed is named by the embed\'s alias', async () => {
  const r = await anon.from('users').select('username, posts(sum)').limit(1).single();
  assert.equal(r.status, 400);
  assert.deepEqual(r.error, { code: '42703', details: null, hint: null, message: 'column posts_1.sum does not exist' });
});

await test('the ambiguity details name tables without their schema', async () => {
  const amb = await anon.from('users').select('username, messages(body)');
  assert.equal(amb.status, 300);
  assert.deepEqual(amb.error.details.map((d) => d.relationship).sort(), [
    'messages_receiver_fkey using users(username) and messages(receiver)',
    'messages_sender_fkey using users(username) and messages(sender)',
  ]);
});

await test('head with a planned or estimated count answers the estimate, 206 where it passes the rows', async () => {
  const exact = await anon.from('counted').select('*', { head: true, count: 'exact' });
  assert.equal(exact.status, 200);
  assert.equal(exact.count, 10);
  for (const count of ['planned', 'estimated']) {
    const r = await anon.from('counted').select('*', { head: true, count });
    assert.equal(r.error, null, JSON.stringify(r.error));
    assert.equal(r.status, 206, count);
    assert.ok(Number.isInteger(r.count) && r.count > 10, `${count}: ${r.count}`);
  }
  // Filters reach the estimate: one row of a primary key.
  const one = await rest('counted?id=eq.3', { method: 'HEAD', headers: { Prefer: 'count=planned' } });
  assert.equal(one.status, 200);
  assert.equal(one.headers.get('content-range'), '0-0/1');
});

await test('application/geo+json goes through PostGIS, as PostgREST does', async () => {
  const postgis = psql("SELECT count(*) FROM pg_available_extensions WHERE name = 'postgis'") === '1';
  const r = await rest('posts?select=id,title&id=eq.1', { headers: { Accept: 'application/geo+json' } });
  const body = await r.json();
  if (postgis) {
    assert.equal(r.status, 200);
    assert.match(r.headers.get('content-type'), /^application\/geo\+json/);
    assert.equal(body.type, 'FeatureCollection');
  } else {
    // Without PostGIS the database has no ST_AsGeoJSON: PostgREST answers its error.
    assert.equal(r.status, 404);
    assert.equal(body.code, '42883');
    assert.match(body.message, /st_asgeojson/);
  }
});

const serviceRest = (target, init = {}) =>
  fetch(`${url}/rest/v1/${target}`, {
    ...init,
    headers: { apikey: serviceKey, Authorization: `Bearer ${serviceKey}`, 'Content-Type': 'application/json', ...init.headers },
  });

await test('the plan media type answers EXPLAIN to the service role, and ANALYZE of a write keeps nothing', async () => {
  // Others would read row counts their policies hide.
  const refused = await anon.from('posts').select('title').eq('id', 1).explain({ format: 'json' });
  assert.equal(refused.status, 406);
  const json = await serviceRest('posts?select=title&id=eq.1', { headers: { Accept: 'application/vnd.pgrst.plan+json' } });
  assert.equal(json.status, 200);
  const parsed = await json.json();
  assert.ok(Array.isArray(parsed) && parsed[0].Plan, JSON.stringify(parsed));
  const text = await serviceRest('posts?id=eq.1', { headers: { Accept: 'application/vnd.pgrst.plan' } });
  assert.equal(text.status, 200);
  assert.match(text.headers.get('content-type'), /^application\/vnd\.pgrst\.plan\+text; for="application\/json"/);
  assert.match(await text.text(), /Scan/);
  const verbose = await serviceRest('posts?id=eq.1', { headers: { Accept: 'application/vnd.pgrst.plan; options=verbose' } });
  assert.equal(verbose.status, 200);
  assert.match(await verbose.text(), /Query Identifier: -?\d+/);
  const analyzed = await serviceRest('sales?id=eq.1', {
    method: 'PATCH', headers: { Accept: 'application/vnd.pgrst.plan+json; options=analyze' }, body: JSON.stringify({ amount: 999 }),
  });
  assert.equal(analyzed.status, 200);
  assert.ok((await analyzed.json())[0]['Execution Time'] !== undefined);
  const kept = await anon.from('sales').select('amount').eq('id', 1).single();
  assert.equal(kept.data.amount, 10.5);
});

finish();
