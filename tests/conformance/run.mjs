// Conformance suite: the official JavaScript client against a fresh localbase, REST and auth.
// Usage: node run.mjs <localbase binary> <repository root>
// Needs LOCALBASE_PG_ADMIN (set by scripts/test through scripts/localbase); the auth settings
// this suite relies on (mail confirmation, short intervals) come from CTest's environment.
import { readFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { anonKey, assert, clientOptions as options, createClient, finish, psql, repo, serviceKey, sign, test, url } from './harness.mjs';

psql(readFileSync(path.join(repo, 'tests/conformance/schema.sql'), 'utf8'));
const anon = createClient(url, anonKey, options);
const service = createClient(url, serviceKey, options);

// ------------------------------------------------------------------ helpers
let calls = 0;
const call = async (promise) => { calls++; return promise; };
const ids = (rows) => rows.map((r) => r.id);

async function outbox(email) {
  calls++;
  const res = await fetch(`${url}/auth/v1/_outbox?email=${encodeURIComponent(email)}`, {
    headers: { apikey: serviceKey, Authorization: `Bearer ${serviceKey}` },
  });
  assert.equal(res.status, 200);
  return res.json();
}
const lastMail = async (email) => (await outbox(email)).at(-1);

// Signs a new user up, confirms the mail and returns a client holding the session.
async function newUser(label) {
  const email = `${label}.${randomBytes(4).toString('hex')}@exemplo.com.br`;
  const client = createClient(url, anonKey, options);
  const { data, error } = await call(client.auth.signUp({ email, password: 'senha-forte-1', options: { data: { label } } }));
  assert.equal(error, null);
  assert.equal(data.session, null);
  const mail = await lastMail(email);
  const v = await call(client.auth.verifyOtp({ type: 'signup', token_hash: mail.token_hash }));
  assert.equal(v.error, null);
  return { client, email, user: v.data.user, session: v.data.session };
}

// ------------------------------------------------------------------ REST
await test('select, order and to-one/to-many embeds', async () => {
  const { data, error, status } = await call(anon.from('authors').select('id,name').order('id'));
  assert.equal(error, null);
  assert.equal(status, 200);
  assert.deepEqual(ids(data), [1, 2, 3]);

  const b = await call(anon.from('books').select('title, author:authors!books_author_id_fkey(name), editor:authors!editor_id(name)').eq('id', 4).single());
  assert.equal(b.error, null);
  assert.deepEqual(b.data, { title: 'Ensaio sobre a Cegueira', author: { name: 'José Saramago' }, editor: null });

  const a = await call(anon.from('authors').select('name, books!books_author_id_fkey(id)').eq('id', 1)
    .order('id', { referencedTable: 'books', ascending: false }).limit(2, { referencedTable: 'books' }));
  assert.equal(a.error, null);
  assert.deepEqual(a.data, [{ name: 'Machado de Assis', books: [{ id: 5 }, { id: 2 }] }]);

  const m2m = await call(anon.from('books').select('id, tags(name)').in('id', [1, 3]).order('id'));
  assert.equal(m2m.error, null);
  assert.deepEqual(m2m.data.map((r) => [r.id, r.tags.map((t) => t.name).sort()]), [[1, ['realismo', 'romance']], [3, []]]);
});

await test('ambiguous and unknown relationships', async () => {
  const amb = await call(anon.from('books').select('title, authors(name)'));
  assert.equal(amb.status, 300);
  assert.equal(amb.error.code, 'PGRST201');
  assert.match(amb.error.hint, /authors!books_author_id_fkey/);
  const none = await call(anon.from('books').select('title, numbers(n)'));
  assert.equal(none.status, 400);
  assert.equal(none.error.code, 'PGRST200');
});

await test('inner joins, embedded filters and null filters on embeds', async () => {
  const inner = await call(anon.from('authors').select('name, books!books_author_id_fkey!inner(title)')
    .eq('books.title', 'A Hora da Estrela'));
  assert.equal(inner.error, null, JSON.stringify(inner.error));
  assert.deepEqual(inner.data, [{ name: 'Clarice Lispector', books: [{ title: 'A Hora da Estrela' }] }]);

  const left = await call(anon.from('authors').select('id, books!books_author_id_fkey(title)')
    .eq('books.title', 'A Hora da Estrela').order('id'));
  assert.ok(left.data, JSON.stringify(left));  // status and error when no rows came
  assert.deepEqual(left.data.map((r) => r.books.length), [0, 1, 0]);

  const edited = await call(anon.from('books').select('id, editor:authors!editor_id(id)').not('editor', 'is', null).order('id'));
  assert.equal(edited.error, null, JSON.stringify(edited.error));
  assert.deepEqual(ids(edited.data), [1, 2, 3]);
  const tagless = await call(anon.from('books').select('id, tags()').is('tags', null).order('id'));
  assert.ok(tagless.data, JSON.stringify(tagless));  // status and error when no rows came
  assert.deepEqual(ids(tagless.data), [3, 5]);
});

await test('filter operators', async () => {
  const cases = [
    [(q) => q.eq('author_id', 1), [1, 2, 5]],
    [(q) => q.neq('author_id', 1), [3, 4]],
    [(q) => q.gt('price', 39.9), [2, 5]],
    [(q) => q.gte('price', 39.9).lt('price', 50), [1, 2]],
    [(q) => q.lte('price', 29.5), [3]],
    [(q) => q.like('title', '%Casmurro'), [1]],
    [(q) => q.ilike('title', '%ESTRELA%'), [3]],
    [(q) => q.in('title', ['Dom Casmurro', 'Quincas Borba, o filósofo']), [1, 5]],
    [(q) => q.is('price', null), [4]],
    [(q) => q.not('price', 'is', null).lt('price', 40), [1, 3]],
    [(q) => q.contains('tags', ['classic', 'novel']), [1]],
    [(q) => q.containedBy('tags', ['novel', 'award']), [3, 4, 5]],
    [(q) => q.overlaps('tags', ['award', 'classic']), [1, 2, 4]],
    [(q) => q.contains('meta', { lang: 'pt-PT' }), [4]],
    [(q) => q.eq('meta->>lang', 'pt').gt('meta->pages', 200), [1, 2]],
    [(q) => q.or('author_id.eq.3,and(price.gte.45,price.lte.50)'), [2, 4]],
    [(q) => q.or('title.eq."Quincas Borba, o filósofo",tags.cs.{award}'), [4, 5]],
    [(q) => q.not('author_id', 'in', '(1,2)'), [4]],
    [(q) => q.textSearch('title', 'estrela', { type: 'plain', config: 'simple' }), [3]],
    [(q) => q.match({ author_id: 1, price: 45 }), [2]],
    [(q) => q.filter('title', 'in', '("Dom Casmurro","A Hora da Estrela")'), [1, 3]],
  ];
  for (const [apply, expected] of cases) {
    const { data, error } = await call(apply(anon.from('books').select('id')).order('id'));
    assert.equal(error, null, JSON.stringify(error));
    assert.deepEqual(ids(data), expected, apply.toString());
  }
});

await test('ordering with nulls, range and count', async () => {
  const o = await call(anon.from('books').select('id').order('price', { ascending: false, nullsFirst: false }));
  assert.deepEqual(ids(o.data), [5, 2, 1, 3, 4]);
  const o2 = await call(anon.from('books').select('id').order('price', { ascending: true, nullsFirst: true }));
  assert.deepEqual(ids(o2.data), [4, 3, 1, 2, 5]);
  const r = await call(anon.from('books').select('id', { count: 'exact' }).order('id').range(1, 2));
  assert.equal(r.status, 206);
  assert.equal(r.count, 5);
  assert.deepEqual(ids(r.data), [2, 3]);
  const head = await call(anon.from('books').select('*', { count: 'exact', head: true }).eq('author_id', 1));
  assert.equal(head.count, 3);
  assert.equal(head.data, null);
  const past = await call(anon.from('books').select('id', { count: 'exact' }).range(10, 12));
  assert.equal(past.status, 416);
  assert.equal(past.error.code, 'PGRST103');
  const order = await call(anon.from('books').select('id, author:authors!books_author_id_fkey(name)')
    .order('name', { referencedTable: 'author' }).order('id').limit(3));
  // The order() of postgrest-js on a referenced table orders the embed; rows stay in id order.
  assert.deepEqual(ids(order.data), [1, 2, 3]);
});

await test('the 1000-row cap', async () => {
  const all = await call(anon.from('numbers').select('n'));
  assert.equal(all.data.length, 1000);
  const rest = await call(anon.from('numbers').select('n').order('n').range(1000, 1999));
  assert.equal(rest.data.length, 200);
  assert.equal(rest.data[0].n, 1001);
});

await test('single and maybeSingle', async () => {
  const one = await call(anon.from('authors').select('name').eq('id', 2).single());
  assert.deepEqual(one.data, { name: 'Clarice Lispector' });
  const many = await call(anon.from('authors').select('name').single());
  assert.equal(many.status, 406);
  assert.equal(many.error.code, 'PGRST116');
  const none = await call(anon.from('authors').select('name').eq('id', 99).maybeSingle());
  assert.equal(none.error, null);
  assert.equal(none.data, null);
  const some = await call(anon.from('authors').select('name').eq('id', 3).maybeSingle());
  assert.deepEqual(some.data, { name: 'José Saramago' });
});

await test('insert, upsert, update and delete', async () => {
  const ins = await call(anon.from('authors').insert({ name: 'Cecília Meireles', country: 'BR' }).select().single());
  assert.equal(ins.status, 201);
  assert.equal(ins.data.name, 'Cecília Meireles');
  const newId = ins.data.id;
  assert.ok(newId > 3);

  const many = await call(anon.from('authors').insert([{ name: 'Autor A' }, { name: 'Autor B', country: 'AO' }]).select('name, country'));
  assert.equal(many.error, null);
  assert.deepEqual(many.data, [{ name: 'Autor A', country: null }, { name: 'Autor B', country: 'AO' }]);

  const minimal = await call(anon.from('counters').insert({ name: 'c1', value: 1 }));
  assert.equal(minimal.status, 201);
  assert.equal(minimal.data, null);

  const up = await call(anon.from('counters').upsert([{ name: 'c1', value: 7 }, { name: 'c2', value: 2 }]).select().order('name'));
  assert.equal(up.error, null);
  assert.deepEqual(up.data, [{ name: 'c1', value: 7 }, { name: 'c2', value: 2 }]);
  const ign = await call(anon.from('counters').upsert({ name: 'c1', value: 100 }, { onConflict: 'name', ignoreDuplicates: true }).select());
  assert.deepEqual(ign.data, []);

  const upd = await call(anon.from('authors').update({ country: 'PT' }).eq('id', newId).select('id, country'));
  assert.deepEqual(upd.data, [{ id: newId, country: 'PT' }]);
  const upd204 = await call(anon.from('authors').update({ country: 'BR' }).eq('id', newId));
  assert.equal(upd204.status, 204);

  const unfiltered = await call(anon.from('authors').update({ country: 'XX' }));
  assert.equal(unfiltered.status, 400);
  assert.equal(unfiltered.error.code, '21000');
  const unfilteredDelete = await call(anon.from('counters').delete());
  assert.equal(unfilteredDelete.error.code, '21000');

  const dup = await call(anon.from('books').insert({ title: 'Dom Casmurro' }));
  assert.equal(dup.status, 409);
  assert.equal(dup.error.code, '23505');
  const badCol = await call(anon.from('authors').insert({ nome: 'x' }));
  assert.equal(badCol.error.code, 'PGRST204');

  const del = await call(anon.from('authors').delete().in('name', ['Autor A', 'Autor B']).select('name'));
  assert.equal(del.data.length, 2);
  const gone = await call(anon.from('authors').select('id').in('name', ['Autor A', 'Autor B']));
  assert.deepEqual(gone.data, []);
});

await test('rpc results', async () => {
  const add = await call(anon.rpc('add', { a: 2, b: 3 }));
  assert.equal(add.data, 5);
  const get = await call(anon.rpc('add', { a: 4, b: 5 }, { get: true }));
  assert.equal(get.data, 9);
  const set = await call(anon.rpc('books_by_author', { author: 1 }).select('id').gt('price', 40).order('id'));
  assert.deepEqual(ids(set.data), [2, 5]);
  const row = await call(anon.rpc('author_of', { book: 3 }));
  assert.equal(row.data.name, 'Clarice Lispector');
  const scalars = await call(anon.rpc('titles'));
  assert.equal(scalars.data.length, 5);
  const table = await call(anon.rpc('sales_report', { since: '1890-01-01' }).order('title'));
  assert.deepEqual(table.data.map((r) => r.title), ['A Hora da Estrela', 'Dom Casmurro', 'Quincas Borba, o filósofo']);
  const v = await call(anon.rpc('bump', { counter: 'rpc' }));
  assert.equal(v.status, 204);
  assert.equal(v.data, null);
  const raised = await call(anon.rpc('fail_with', { msg: 'saldo insuficiente' }));
  assert.equal(raised.status, 400);
  assert.deepEqual([raised.error.code, raised.error.message, raised.error.hint], ['P0001', 'saldo insuficiente', 'tente outro valor']);
  const missing = await call(anon.rpc('nope', {}));
  assert.equal(missing.status, 404);
  assert.equal(missing.error.code, 'PGRST202');
  const readOnly = await call(anon.rpc('bump', { counter: 'x' }, { get: true }));
  assert.equal(readOnly.status, 405);
  assert.equal(readOnly.error.code, '25006');
});

await test('unknown tables, columns and malformed parameters', async () => {
  const t = await call(anon.from('nao_existe').select());
  assert.equal(t.status, 404);
  assert.equal(t.error.code, 'PGRST205');
  const c = await call(anon.from('books').select('nope'));
  assert.equal(c.status, 400);
  assert.equal(c.error.code, '42703');
  const p = await call(anon.from('books').select('id').filter('price', 'between', '1'));
  assert.equal(p.status, 400);
  assert.equal(p.error.code, 'PGRST100');
});

await test('with the default settings: aggregates and plans refused, only public exposed', async () => {
  const agg = await call(anon.from('books').select('id.sum()'));
  assert.equal(agg.status, 400);
  assert.equal(agg.error.code, 'PGRST123');
  const count = await call(anon.from('books').select('count()'));
  assert.equal(count.error.code, 'PGRST123');
  const plan = await call(anon.from('books').select('id').explain({ format: 'json' }));
  assert.equal(plan.status, 406);
  assert.equal(plan.error.code, 'PGRST107');
  const other = await call(anon.schema('extensions').from('books').select('id'));
  assert.equal(other.status, 406);
  assert.equal(other.error.code, 'PGRST106');
  assert.equal(other.error.message, 'The schema must be one of the following: public');
});

await test('an upsert that only merged into existing rows answers 200, as PostgREST', async () => {
  const first = await call(anon.from('counters').upsert({ name: 'merge-1', value: 1 }));
  assert.equal(first.status, 201);
  const merged = await call(anon.from('counters').upsert({ name: 'merge-1', value: 2 }));
  assert.equal(merged.status, 200);
  const mergedRows = await call(anon.from('counters').upsert({ name: 'merge-1', value: 3 }).select());
  assert.deepEqual([mergedRows.status, mergedRows.data], [200, [{ name: 'merge-1', value: 3 }]]);
  const mixed = await call(anon.from('counters').upsert([{ name: 'merge-1', value: 4 }, { name: 'merge-2', value: 1 }]));
  assert.equal(mixed.status, 201);
});

await test('a filter that does not parse: where in the message, what in the details', async () => {
  const p = await call(anon.from('books').select('id').filter('price', 'between', '1'));
  assert.equal(p.error.code, 'PGRST100');
  assert.match(p.error.message, /^"failed to parse filter \(between\.1\)" \(line 1, column \d+\)$/);
  assert.match(p.error.details, /^unexpected /);
  assert.doesNotMatch(p.error.details, /column/);
});

await test('Accept: text/csv is served as CSV: a header, then each row, quoted where needed', async () => {
  const csv = await call(anon.from('authors').select('id, name, country').in('id', [1, 3]).order('id').csv());
  assert.equal(csv.status, 200);
  assert.equal(csv.data, 'id,name,country\n1,"Machado de Assis",BR\n3,"José Saramago",PT');
  const res = await fetch(`${url}/rest/v1/authors?select=id&id=eq.2`, { headers: { apikey: anonKey, Accept: 'text/csv' } });
  assert.match(res.headers.get('content-type'), /^text\/csv/);
  assert.equal(await res.text(), 'id\n2');
});

// ------------------------------------------------------------------ auth
// A failed sign-up counts as a failed test; the tests that need the user then fail too.
const signedUp = async (label) => {
  let user = null;
  await test(`sign-up of ${label}`, async () => { user = await newUser(label); });
  return user;
};
const alice = await signedUp('alice');
const bob = await signedUp('bob');

await test('sign-up with confirmation, sign-in and its errors', async () => {
  assert.ok(alice && bob);
  assert.equal(alice.user.email_confirmed_at !== undefined, true);
  assert.equal(alice.user.user_metadata.label, 'alice');
  const client = createClient(url, anonKey, options);
  const wrong = await call(client.auth.signInWithPassword({ email: alice.email, password: 'errada-123' }));
  assert.equal(wrong.error.message, 'Invalid login credentials');
  assert.equal(wrong.error.code, 'invalid_credentials');
  const right = await call(client.auth.signInWithPassword({ email: alice.email.toUpperCase(), password: 'senha-forte-1' }));
  assert.equal(right.error, null);
  assert.equal(right.data.user.id, alice.user.id);
  const claims = JSON.parse(Buffer.from(right.data.session.access_token.split('.')[1], 'base64url'));
  assert.equal(claims.role, 'authenticated');
  assert.equal(claims.sub, alice.user.id);
  assert.ok(claims.session_id);

  const email = `pendente.${randomBytes(3).toString('hex')}@exemplo.com.br`;
  await call(client.auth.signUp({ email, password: 'senha-forte-1' }));
  const unconfirmed = await call(client.auth.signInWithPassword({ email, password: 'senha-forte-1' }));
  assert.equal(unconfirmed.error.code, 'email_not_confirmed');
  const again = await call(client.auth.signUp({ email: alice.email, password: 'outra-senha' }));
  assert.equal(again.error, null);
  assert.notEqual(again.data.user.id, alice.user.id);
  assert.deepEqual(again.data.user.identities, []);
  const weak = await call(client.auth.signUp({ email: `fraca.${randomBytes(3).toString('hex')}@exemplo.com.br`, password: '123' }));
  assert.equal(weak.error.code, 'weak_password');
});

await test('repeated failed sign-ins are rate-limited', async () => {
  const client = createClient(url, anonKey, options);
  const email = `alvo.${randomBytes(3).toString('hex')}@exemplo.com.br`;
  for (let i = 0; i < 3; i++) {
    const r = await call(client.auth.signInWithPassword({ email, password: 'x-senha-errada' }));
    assert.equal(r.error.status, 400);
  }
  const limited = await call(client.auth.signInWithPassword({ email, password: 'x-senha-errada' }));
  assert.equal(limited.error.status, 429);
  assert.equal(limited.error.code, 'over_request_rate_limit');
});

await test('refresh rotation and reuse', async () => {
  const client = createClient(url, anonKey, options);
  const first = await call(client.auth.signInWithPassword({ email: bob.email, password: 'senha-forte-1' }));
  const t0 = first.data.session.refresh_token;
  const r1 = await call(client.auth.refreshSession({ refresh_token: t0 }));
  assert.equal(r1.error, null);
  const t1 = r1.data.session.refresh_token;
  assert.notEqual(t1, t0);
  // The direct parent of the active token still works (a lost answer).
  const again = await call(client.auth.refreshSession({ refresh_token: t0 }));
  assert.equal(again.error, null);
  const t2 = again.data.session.refresh_token;
  // It answers with the active token, not a new pair: old and new cannot alternate forever.
  assert.equal(t2, t1);
  // t0 is now no longer the active token's parent: reuse ends the session.
  await call(client.auth.refreshSession({ refresh_token: t2 }));
  const reused = await call(client.auth.refreshSession({ refresh_token: t0 }));
  assert.equal(reused.error.code, 'refresh_token_already_used');
  const after = await call(client.auth.refreshSession({ refresh_token: t1 }));
  assert.ok(after.error);
  const bogus = await call(client.auth.refreshSession({ refresh_token: 'nao-existe' }));
  assert.equal(bogus.error.code, 'refresh_token_not_found');
});

await test('user read and update', async () => {
  const { client } = alice;
  const u = await call(client.auth.getUser());
  assert.equal(u.data.user.email, alice.email);
  const upd = await call(client.auth.updateUser({ data: { theme: 'escuro', label: null } }));
  assert.equal(upd.error, null);
  assert.deepEqual(upd.data.user.user_metadata, { theme: 'escuro' });
  const same = await call(client.auth.updateUser({ password: 'senha-forte-1' }));
  assert.equal(same.error.code, 'same_password');
  const pw = await call(client.auth.updateUser({ password: 'senha-nova-2' }));
  assert.equal(pw.error, null);
  const other = createClient(url, anonKey, options);
  const signIn = await call(other.auth.signInWithPassword({ email: alice.email, password: 'senha-nova-2' }));
  assert.equal(signIn.error, null);
  const who = await call(other.rpc('whoami'));
  assert.equal(who.data, alice.user.id);
});

await test('magic link and recovery through the outbox', async () => {
  const client = createClient(url, anonKey, options);
  const otp = await call(client.auth.signInWithOtp({ email: bob.email, options: { shouldCreateUser: false } }));
  assert.equal(otp.error, null);
  const mail = await lastMail(bob.email);
  assert.equal(mail.type, 'magiclink');
  const v = await call(client.auth.verifyOtp({ email: bob.email, token: mail.token, type: 'email' }));
  assert.equal(v.error, null);
  assert.equal(v.data.user.id, bob.user.id);
  const used = await call(client.auth.verifyOtp({ email: bob.email, token: mail.token, type: 'email' }));
  assert.equal(used.error.code, 'otp_expired');
  const noUser = await call(client.auth.signInWithOtp({ email: `ninguem.${randomBytes(3).toString('hex')}@exemplo.com.br`, options: { shouldCreateUser: false } }));
  assert.equal(noUser.error.code, 'otp_disabled');

  const rec = await call(client.auth.resetPasswordForEmail(bob.email));
  assert.equal(rec.error, null);
  const recMail = await lastMail(bob.email);
  assert.equal(recMail.type, 'recovery');
  const r = await call(client.auth.verifyOtp({ type: 'recovery', token_hash: recMail.token_hash }));
  assert.equal(r.error, null);
  const np = await call(client.auth.updateUser({ password: 'senha-recuperada-3' }));
  assert.equal(np.error, null);
  const unknown = await call(client.auth.resetPasswordForEmail(`ninguem@exemplo.com.br`));
  assert.equal(unknown.error, null);
});

await test('sign-out scopes', async () => {
  const a = createClient(url, anonKey, options);
  const b = createClient(url, anonKey, options);
  await call(a.auth.signInWithPassword({ email: alice.email, password: 'senha-nova-2' }));
  await call(b.auth.signInWithPassword({ email: alice.email, password: 'senha-nova-2' }));
  const token = (await a.auth.getSession()).data.session.access_token;
  const out = await call(a.auth.signOut({ scope: 'local' }));
  assert.equal(out.error, null);
  const res = await fetch(`${url}/auth/v1/user`, { headers: { apikey: anonKey, Authorization: `Bearer ${token}` } });
  calls++;
  assert.equal(res.status, 403);
  const stillIn = await call(b.auth.getUser());
  assert.equal(stillIn.error, null);
  const global = await call(b.auth.signOut());
  assert.equal(global.error, null);
});

await test('row-level security between two users', async () => {
  const { client: ca } = alice;
  const a = createClient(url, anonKey, options);
  await call(a.auth.signInWithPassword({ email: alice.email, password: 'senha-nova-2' }));
  const b = createClient(url, anonKey, options);
  await call(b.auth.signInWithPassword({ email: bob.email, password: 'senha-recuperada-3' }));
  void ca;
  const ins = await call(a.from('notes').insert({ body: 'nota da alice' }).select().single());
  assert.equal(ins.error, null);
  assert.equal(ins.data.owner, alice.user.id);
  const seenByBob = await call(b.from('notes').select('*'));
  assert.deepEqual(seenByBob.data, []);
  const bobUpdate = await call(b.from('notes').update({ body: 'invadida' }).eq('id', ins.data.id).select());
  assert.deepEqual(bobUpdate.data, []);
  const forged = await call(b.from('notes').insert({ body: 'falsa', owner: alice.user.id }));
  assert.equal(forged.status, 403);
  assert.equal(forged.error.code, '42501');
  const anonRead = await call(anon.from('notes').select('*'));
  assert.deepEqual(anonRead.data, []);
  const mine = await call(a.from('notes').select('body'));
  assert.deepEqual(mine.data, [{ body: 'nota da alice' }]);
  const all = await call(service.from('notes').select('id'));
  assert.equal(all.data.length, 1);
});

await test('bad and expired tokens', async () => {
  const now = Math.floor(Date.now() / 1000);
  const expired = createClient(url, anonKey, { ...options, global: { headers: { Authorization: `Bearer ${sign({ role: 'authenticated', sub: alice.user.id, exp: now - 120 })}` } } });
  const e = await call(expired.from('books').select('id'));
  assert.equal(e.status, 401);
  assert.deepEqual([e.error.code, e.error.message], ['PGRST301', 'JWT expired']);
  const forged = createClient(url, anonKey, { ...options, global: { headers: { Authorization: `Bearer ${sign({ role: 'service_role' }).slice(0, -2)}xx` } } });
  const f = await call(forged.from('notes').select('id'));
  assert.equal(f.status, 401);
  const res = await fetch(`${url}/rest/v1/books`);
  calls++;
  assert.equal(res.status, 401);
  assert.equal((await res.json()).message, 'No API key found in request');
});

console.log(`conformance: ${calls} calls`);
finish();
