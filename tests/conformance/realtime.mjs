// Realtime through supabase-js (both protocol versions) and a raw socket: filtered
// postgres_changes, row-level security per subscriber, large rows, token updates, leaving,
// and resubscribing after the server restarts.
import { assert, anonKey, createClient, finish, newUser, psql, psqlAsync, sleep, startServer, stopServer, test, url, ws, sign } from './harness.mjs';
import { randomUUID } from 'node:crypto';

psql(`
CREATE TABLE public.rt_members (workspace_id text NOT NULL, user_id uuid NOT NULL, PRIMARY KEY (workspace_id, user_id));
CREATE TABLE public.rt_items (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL,
  title text,
  amount numeric,
  hidden boolean NOT NULL DEFAULT false,
  body text);
CREATE TABLE public.rt_unpublished (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, workspace_id text);
ALTER TABLE public.rt_items ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.rt_unpublished ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public.rt_members, public.rt_items, public.rt_unpublished TO authenticated;
CREATE POLICY rt_read ON public.rt_items FOR SELECT TO authenticated
  USING (NOT hidden AND workspace_id IN (SELECT m.workspace_id FROM public.rt_members m WHERE m.user_id = auth.uid()));
CREATE POLICY rt_read ON public.rt_unpublished FOR SELECT TO authenticated USING (true);
ALTER PUBLICATION supabase_realtime ADD TABLE public.rt_items;
`);

const ws1 = `ws-${randomUUID()}`;
const ws2 = `ws-${randomUUID()}`;
const a = newUser();
const b = newUser();
psql(`INSERT INTO public.rt_members VALUES ('${ws1}', '${a.id}'), ('${ws2}', '${b.id}')`);

const insert = (ws, title, extra = '') =>
  Number(psql(`INSERT INTO public.rt_items (workspace_id, title${extra ? ', ' + extra.split('=')[0] : ''}) VALUES ('${ws}', '${title}'${extra ? ', ' + extra.split('=').slice(1).join('=') : ''}) RETURNING id`));

// Subscribes `client` to one workspace's rt_items; the events arrive in `events`.
async function subscribe(client, workspace, name = `ws-sync:${workspace}`) {
  const events = [];
  const statuses = [];
  const channel = client.channel(name)
    .on('postgres_changes', { event: '*', schema: 'public', table: 'rt_items', filter: `workspace_id=eq.${workspace}` },
      (p) => events.push(p));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no SUBSCRIBED, saw ${statuses}`)), 5000);
    channel.subscribe((status, err) => {
      statuses.push(status);
      if (status === 'SUBSCRIBED') { clearTimeout(timer); resolve(); }
      if (status === 'CHANNEL_ERROR') { clearTimeout(timer); reject(err ?? new Error('CHANNEL_ERROR')); }
    });
  });
  return { channel, events, statuses };
}

async function waitFor(pred, ms = 1000, what = 'event') {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = pred();
    if (v) return v;
    await sleep(5);
  }
  throw new Error(`no ${what} within ${ms} ms`);
}

for (const vsn of ['2.0.0', '1.0.0']) {
  await test(`vsn ${vsn}: INSERT, UPDATE and DELETE arrive within 1 s with the hosted payload`, async () => {
    const client = createClient(url, anonKey, {
      auth: { persistSession: false }, realtime: { transport: ws, vsn }, accessToken: async () => a.token,
    });
    // The token callback resolves asynchronously; a join sent before it would go as anon.
    await client.realtime.setAuth();
    const sub = await subscribe(client, ws1);
    try {
      const id = insert(ws1, 'primeiro', 'amount=12.5');
      const ins = await waitFor(() => sub.events.find((e) => e.eventType === 'INSERT' && e.new.id === id));
      assert.equal(ins.schema, 'public');
      assert.equal(ins.table, 'rt_items');
      assert.equal(ins.new.title, 'primeiro');
      assert.equal(ins.new.amount, 12.5);
      assert.deepEqual(ins.old, {});
      assert.match(ins.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.equal(ins.errors, null);

      psql(`UPDATE public.rt_items SET title = 'alterado' WHERE id = ${id}`);
      const upd = await waitFor(() => sub.events.find((e) => e.eventType === 'UPDATE' && e.new.id === id));
      assert.equal(upd.new.title, 'alterado');
      assert.deepEqual(upd.old, { id });

      psql(`DELETE FROM public.rt_items WHERE id = ${id}`);
      const del = await waitFor(() => sub.events.find((e) => e.eventType === 'DELETE'));
      assert.deepEqual(del.old, { id });
      assert.deepEqual(del.new, {});
    } finally {
      await client.removeAllChannels();
    }
  });
}

await test('a table published while the server runs: its first INSERT and UPDATE arrive even when the row is gone before delivery', async () => {
  const table = `rt_fresh_${randomUUID().replaceAll('-', '').slice(0, 8)}`;
  psql(`
CREATE TABLE public.${table} (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, owner uuid NOT NULL, label text);
ALTER TABLE public.${table} ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public.${table} TO authenticated;
CREATE POLICY own ON public.${table} FOR SELECT TO authenticated USING (owner = auth.uid());
ALTER PUBLICATION supabase_realtime ADD TABLE public.${table};`);
  const events = [];
  const channel = a.client.channel(`fresh:${table}`)
    .on('postgres_changes', { event: '*', schema: 'public', table }, (p) => events.push(p));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no SUBSCRIBED')), 5000);
    channel.subscribe((status) => { if (status === 'SUBSCRIBED') { clearTimeout(timer); resolve(); } });
  });
  try {
    // Three transactions back to back: the row is deleted before the server looks at the
    // insert, and b's row, which a may never see, comes and goes the same way.
    psql(`
INSERT INTO public.${table} (owner, label) VALUES ('${a.id}', 'primeiro');
UPDATE public.${table} SET label = 'mudado' WHERE label = 'primeiro';
DELETE FROM public.${table} WHERE label = 'mudado';
INSERT INTO public.${table} (owner, label) VALUES ('${b.id}', 'alheio');
DELETE FROM public.${table} WHERE label = 'alheio';`);
    await waitFor(() => events.length >= 3, 1000, 'INSERT, UPDATE and DELETE');
    await sleep(200);
    // b's row is judged as it was when deleted: a could never read it, so no event.
    assert.deepEqual(events.map((e) => [e.eventType, e.new.label ?? null]),
      [['INSERT', 'primeiro'], ['UPDATE', 'mudado'], ['DELETE', null]]);
  } finally {
    await a.client.removeAllChannels();
  }
});

await test('no event for another workspace, a row RLS hides, or an unpublished table', async () => {
  const subA = await subscribe(a.client, ws1);
  // b asks for a workspace it is not a member of: the filter matches, RLS does not.
  const subB = await subscribe(b.client, ws1, 'spy');
  try {
    insert(ws2, 'de outro');
    insert(ws1, 'oculto', 'hidden=true');
    psql(`INSERT INTO public.rt_unpublished (workspace_id) VALUES ('${ws1}')`);
    const marker = insert(ws1, 'marcador');
    await waitFor(() => subA.events.find((e) => e.new.id === marker));
    await sleep(200);
    assert.deepEqual(subA.events.map((e) => e.new.title), ['marcador']);
    assert.deepEqual(subB.events, []);
  } finally {
    await a.client.removeAllChannels();
    await b.client.removeAllChannels();
  }
});

await test('rows too large for a notification still arrive whole', async () => {
  const sub = await subscribe(a.client, ws1);
  try {
    const body = 'x'.repeat(20000);
    const id = Number(psql(`INSERT INTO public.rt_items (workspace_id, title, body) VALUES ('${ws1}', 'grande', repeat('x', 20000)) RETURNING id`));
    const ev = await waitFor(() => sub.events.find((e) => e.new.id === id));
    assert.equal(ev.new.body, body);
  } finally {
    await a.client.removeAllChannels();
  }
});

// ------------------------------------------------------------------ raw socket
class Raw {
  static async open(vsn = '1.0.0', key = anonKey) {
    const r = new Raw();
    r.sock = new ws(`${url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${key}&vsn=${vsn}`);
    r.vsn = vsn;
    r.msgs = [];
    r.sock.on('message', (d) => {
      const m = JSON.parse(d.toString());
      r.msgs.push(Array.isArray(m) ? { join_ref: m[0], ref: m[1], topic: m[2], event: m[3], payload: m[4] } : m);
    });
    await new Promise((res, rej) => { r.sock.once('open', res); r.sock.once('error', rej); r.sock.once('unexpected-response', (_q, resp) => rej(new Error(`HTTP ${resp.statusCode}`))); });
    return r;
  }
  send(topic, event, payload, ref, joinRef = null) {
    this.sock.send(JSON.stringify(this.vsn === '2.0.0' ? [joinRef, ref, topic, event, payload] : { topic, event, payload, ref, join_ref: joinRef }));
  }
  async next(pred, what) { return waitFor(() => this.msgs.find(pred), 1000, what); }
  close() { this.sock.close(); }
}

await test('raw socket: heartbeat, join reply with binding ids in order, system message, leave and close', async () => {
  for (const vsn of ['1.0.0', '2.0.0']) {
    const r = await Raw.open(vsn);
    try {
      r.send('phoenix', 'heartbeat', {}, '1');
      const hb = await r.next((m) => m.ref === '1', 'heartbeat reply');
      assert.deepEqual([hb.topic, hb.event, hb.payload], ['phoenix', 'phx_reply', { status: 'ok', response: {} }]);
      if (vsn === '1.0.0') assert.equal('join_ref' in hb, false);

      const bindings = [
        { event: 'INSERT', schema: 'public', table: 'rt_items', filter: `workspace_id=eq.${ws1}` },
        { event: '*', schema: 'public', table: 'rt_items' },
      ];
      r.send('realtime:bruto', 'phx_join', { config: { postgres_changes: bindings }, access_token: a.token }, '2', '2');
      const join = await r.next((m) => m.ref === '2', 'join reply');
      assert.equal(join.payload.status, 'ok');
      const echoed = join.payload.response.postgres_changes;
      assert.deepEqual(echoed.map(({ id, ...rest }) => rest), bindings);
      assert.ok(echoed.every((b) => Number.isInteger(b.id)));
      const sys = await r.next((m) => m.event === 'system', 'system message');
      assert.deepEqual(sys.payload, { extension: 'postgres_changes', status: 'ok', message: 'Subscribed to PostgreSQL', channel: 'bruto' });

      const id = insert(ws1, `bruto ${vsn}`);
      const change = await r.next((m) => m.event === 'postgres_changes', 'change');
      assert.equal(change.ref, null);
      assert.deepEqual(change.payload.ids.sort(), echoed.map((b) => b.id).sort());
      assert.equal(change.payload.data.record.id, id);
      assert.deepEqual(change.payload.data.columns.slice(0, 3), [{ name: 'id', type: 'int8' }, { name: 'workspace_id', type: 'text' }, { name: 'title', type: 'text' }]);
      if (vsn === '2.0.0') assert.equal(change.join_ref, '2');

      r.send('realtime:bruto', 'phx_leave', {}, '3', '2');
      const left = await r.next((m) => m.ref === '3', 'leave reply');
      assert.equal(left.payload.status, 'ok');
      const closed = await r.next((m) => m.event === 'phx_close', 'phx_close');
      assert.equal(closed.ref, '2');
      r.msgs.length = 0;
      insert(ws1, 'depois de sair');
      await sleep(300);
      assert.deepEqual(r.msgs, []);
    } finally {
      r.close();
    }
  }
});

await test('raw socket: refused keys, tokens, topics and filters', async () => {
  await assert.rejects(Raw.open('1.0.0', 'nada'), /HTTP 401/);
  const r = await Raw.open();
  try {
    r.send('outro:x', 'phx_join', {}, '1', '1');
    assert.deepEqual((await r.next((m) => m.ref === '1')).payload, { status: 'error', response: { reason: 'unmatched topic' } });

    const now = Math.floor(Date.now() / 1000);
    const stale = sign({ sub: a.id, role: 'authenticated', iat: now - 7200, exp: now - 3600 });
    r.send('realtime:velho', 'phx_join', { config: { postgres_changes: [] }, access_token: stale }, '2', '2');
    const refused = await r.next((m) => m.ref === '2');
    assert.equal(refused.payload.status, 'error');
    assert.match(refused.payload.response.reason, /^InvalidJWTToken: Token has expired \d+ seconds ago$/);

    r.send('realtime:filtro', 'phx_join', { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'rt_items', filter: 'workspace_id~ws' }] }, access_token: a.token }, '3', '3');
    assert.equal((await r.next((m) => m.ref === '3')).payload.status, 'ok');
    const err = await r.next((m) => m.event === 'system' && m.topic === 'realtime:filtro');
    assert.equal(err.payload.status, 'error');
    assert.match(err.payload.message, /^Error parsing `filter` params/);

    // A bad token pushed on a joined channel ends it.
    r.send('realtime:troca', 'phx_join', { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'rt_items' }] }, access_token: a.token }, '4', '4');
    await r.next((m) => m.ref === '4' && m.payload.status === 'ok');
    r.send('realtime:troca', 'access_token', { access_token: stale }, '5', '4');
    const sys = await r.next((m) => m.topic === 'realtime:troca' && m.event === 'system' && m.payload.status === 'error');
    assert.equal(sys.payload.extension, 'system');
    await r.next((m) => m.topic === 'realtime:troca' && m.event === 'phx_close');
  } finally {
    r.close();
  }
});

await test('an access_token update changes what RLS lets through', async () => {
  const r = await Raw.open();
  try {
    r.send('realtime:troca2', 'phx_join', { config: { postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'rt_items' }] }, access_token: b.token }, '1', '1');
    await r.next((m) => m.ref === '1' && m.payload.status === 'ok');
    r.send('realtime:troca2', 'access_token', { access_token: a.token }, '2', '1');
    await sleep(100);
    const id = insert(ws1, 'agora visível');
    const change = await r.next((m) => m.event === 'postgres_changes');
    assert.equal(change.payload.data.record.id, id);
  } finally {
    r.close();
  }
});

await test('a subscriber that stops reading is dropped without holding the others back', async () => {
  const join = async (r, topic) => {
    r.send(topic, 'phx_join', { config: { postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'rt_items', filter: `workspace_id=eq.${ws1}` }] }, access_token: a.token }, '1', '1');
    await r.next((m) => m.ref === '1' && m.payload.status === 'ok');
  };
  const slow = await Raw.open();
  const fast = await Raw.open();
  try {
    await join(slow, 'realtime:lento');
    await join(fast, 'realtime:rapido');
    const closed = new Promise((resolve) => slow.sock.once('close', resolve));
    slow.sock._socket.pause(); // its bytes pile up in the server's queue for it
    // Inserted by a separate psql, so this process keeps reading the other socket meanwhile.
    const out = await psqlAsync(Array.from({ length: 24 }, () =>
      `INSERT INTO public.rt_items (workspace_id, title, body) VALUES ('${ws1}', 'lote', repeat('y', 1000000)) RETURNING id;`).join('\n'));
    const ids = out.split('\n').filter(Boolean).map(Number);
    assert.equal(ids.length, 24);
    await waitFor(() => ids.every((id) => fast.msgs.some((m) => m.payload?.data?.record?.id === id)), 30000, 'all changes on the reading socket');
    slow.sock._socket.resume();
    await Promise.race([closed, sleep(5000).then(() => { throw new Error('the stalled socket was not dropped'); })]);
  } finally {
    slow.close();
    fast.close();
  }
});

await test('subscribers resubscribe after a server restart and keep receiving', async () => {
  const sub = await subscribe(a.client, ws1);
  try {
    await stopServer();
    await startServer();
    await waitFor(() => sub.statuses.filter((s) => s === 'SUBSCRIBED').length >= 2, 20000, 'resubscription');
    const id = insert(ws1, 'após reinício');
    await waitFor(() => sub.events.find((e) => e.new.id === id));
  } finally {
    await a.client.removeAllChannels();
  }
});

finish();
