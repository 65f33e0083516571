// Storage through supabase-js: buckets, uploads, downloads, listings, signed and public
// URLs, and the row-level security of storage.objects deciding for each user.
import { assert, anon, finish, newUser, psql, service, sign, storageDir, test, url, anonKey } from './harness.mjs';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';

// Each user owns the folder named by their id, in both buckets.
psql(`
CREATE POLICY conf_read ON storage.objects FOR SELECT TO authenticated
  USING (bucket_id IN ('conf-private', 'conf-public') AND (storage.foldername(name))[1] = auth.uid()::text);
CREATE POLICY conf_insert ON storage.objects FOR INSERT TO authenticated
  WITH CHECK (bucket_id IN ('conf-private', 'conf-public') AND (storage.foldername(name))[1] = auth.uid()::text);
CREATE POLICY conf_update ON storage.objects FOR UPDATE TO authenticated
  USING (bucket_id IN ('conf-private', 'conf-public') AND (storage.foldername(name))[1] = auth.uid()::text);
CREATE POLICY conf_delete ON storage.objects FOR DELETE TO authenticated
  USING (bucket_id IN ('conf-private', 'conf-public') AND (storage.foldername(name))[1] = auth.uid()::text);
`);

const a = newUser();
const b = newUser();
const priv = (u) => u.client.storage.from('conf-private');
const text = async (blob) => Buffer.from(await blob.arrayBuffer()).toString('utf8');
const png = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');

await test('buckets are created, read and listed with the service key; users cannot create them', async () => {
  let r = await service.storage.createBucket('conf-private', { public: false, fileSizeLimit: 1024, allowedMimeTypes: ['text/plain', 'image/*'] });
  assert.equal(r.error, null, JSON.stringify(r.error));
  r = await service.storage.createBucket('conf-public', { public: true });
  assert.equal(r.error, null);
  const got = await service.storage.getBucket('conf-private');
  assert.equal(got.error, null);
  assert.equal(got.data.public, false);
  assert.equal(got.data.file_size_limit, 1024);
  assert.deepEqual(got.data.allowed_mime_types, ['text/plain', 'image/*']);
  const all = await service.storage.listBuckets();
  assert.deepEqual(all.data.map((x) => x.id).sort(), ['conf-private', 'conf-public']);
  const refused = await a.client.storage.createBucket('mine');
  assert.notEqual(refused.error, null);
  const dup = await service.storage.createBucket('conf-public');
  assert.equal(dup.error.statusCode, '409');
});

await test('upload, download and upsert of raw and multipart bodies', async () => {
  const key = `${a.id}/notas/a.txt`;
  const up = await priv(a).upload(key, Buffer.from('olá mundo'), { contentType: 'text/plain' });
  assert.equal(up.error, null, JSON.stringify(up.error));
  assert.equal(up.data.path, key);
  assert.equal(up.data.fullPath, `conf-private/${key}`);
  assert.match(up.data.id, /^[0-9a-f-]{36}$/);
  const down = await priv(a).download(key);
  assert.equal(down.error, null);
  assert.equal(await text(down.data), 'olá mundo');
  assert.match(down.data.type, /^text\/plain/);

  const dup = await priv(a).upload(key, Buffer.from('outro'), { contentType: 'text/plain' });
  assert.equal(dup.error.statusCode, '409');
  assert.equal(dup.error.message, 'The resource already exists');
  const ups = await priv(a).upload(key, Buffer.from('substituído'), { contentType: 'text/plain', upsert: true });
  assert.equal(ups.error, null);
  assert.equal(await text((await priv(a).download(key)).data), 'substituído');
  const upd = await priv(a).update(key, Buffer.from('de novo'), { contentType: 'text/plain' });
  assert.equal(upd.error, null);
  assert.equal(await text((await priv(a).download(key)).data), 'de novo');

  // A Blob goes as multipart/form-data; the part's type becomes the object's type.
  const blobKey = `${a.id}/img/pixel.png`;
  const multi = await priv(a).upload(blobKey, new Blob([png], { type: 'image/png' }), { cacheControl: '60' });
  assert.equal(multi.error, null, JSON.stringify(multi.error));
  const got = await priv(a).download(blobKey);
  assert.equal(got.data.type, 'image/png');
  assert.deepEqual(Buffer.from(await got.data.arrayBuffer()), png);
  const info = await priv(a).info(blobKey);
  assert.equal(info.error, null);
  assert.equal(info.data.size, png.length);
  assert.equal(info.data.cacheControl, 'max-age=60');
  assert.equal((await priv(a).exists(blobKey)).data, true);
  assert.equal((await priv(a).exists(`${a.id}/nada.png`)).data, false);

  // Bytes sit under <storage>/<bucket>/<key>; no temporary file is left behind.
  assert.ok(existsSync(path.join(storageDir, 'conf-private', blobKey)));
  assert.deepEqual(readdirSync(path.join(storageDir, '.tmp')), []);
});

await test('bucket limits refuse large objects and other types', async () => {
  const big = await priv(a).upload(`${a.id}/grande.txt`, Buffer.alloc(2048, 'x'), { contentType: 'text/plain' });
  assert.equal(big.error.statusCode, '413');
  const pdf = await priv(a).upload(`${a.id}/doc.pdf`, Buffer.from('%PDF'), { contentType: 'application/pdf' });
  assert.equal(pdf.error.statusCode, '415');
  assert.equal((await priv(a).exists(`${a.id}/grande.txt`)).data, false);
});

await test('hostile and accented keys are refused', async () => {
  // (Literal and %2e "/../" never leave the client: URL parsing folds them away.)
  for (const key of [`${a.id}/ação.txt`, `${a.id}/nul\u0000.txt`, `${a.id}/chave{x}.txt`, `${a.id}/a<b>.txt`]) {
    const r = await priv(a).upload(key, Buffer.from('x'), { contentType: 'text/plain' });
    assert.notEqual(r.error, null, key);
    assert.equal(r.error.statusCode, '400', key);
  }
  const raw = await fetch(`${url}/storage/v1/object/conf-private/${a.id}/..%2F..%2Fescape.txt`, {
    method: 'POST', headers: { apikey: anonKey, Authorization: `Bearer ${a.token}`, 'Content-Type': 'text/plain' }, body: 'x',
  });
  assert.equal(raw.status, 400);
  assert.deepEqual(await raw.json(), { statusCode: '400', error: 'InvalidKey', code: 'InvalidKey', message: `Invalid key: ${a.id}/../../escape.txt` });
  assert.equal(existsSync(path.join(storageDir, 'escape.txt')), false);
});

await test('list: folders first, prefix, limit, offset and sort', async () => {
  for (const n of ['c.txt', 'a2.txt', 'b.txt'])
    assert.equal((await priv(a).upload(`${a.id}/lista/${n}`, Buffer.from(n), { contentType: 'text/plain' })).error, null);
  assert.equal((await priv(a).upload(`${a.id}/lista/sub/d.txt`, Buffer.from('d'), { contentType: 'text/plain' })).error, null);
  const all = await priv(a).list(`${a.id}/lista`);
  assert.equal(all.error, null);
  assert.deepEqual(all.data.map((o) => o.name), ['sub', 'a2.txt', 'b.txt', 'c.txt']);
  assert.equal(all.data[0].id, null);
  assert.equal(all.data[1].metadata.size, 6);
  const page = await priv(a).list(`${a.id}/lista`, { limit: 2, offset: 1 });
  assert.deepEqual(page.data.map((o) => o.name), ['a2.txt', 'b.txt']);
  const desc = await priv(a).list(`${a.id}/lista`, { sortBy: { column: 'name', order: 'desc' } });
  assert.deepEqual(desc.data.map((o) => o.name), ['sub', 'c.txt', 'b.txt', 'a2.txt']);
  const search = await priv(a).list(`${a.id}/lista`, { search: 'b' });
  assert.deepEqual(search.data.map((o) => o.name), ['b.txt']);
  const top = await priv(a).list();
  assert.deepEqual(top.data.map((o) => o.name), [a.id]);
  // Another user sees nothing of it.
  assert.deepEqual((await priv(b).list(`${a.id}/lista`)).data, []);
});

await test('signed URLs: fetch with the token, refuse other paths, forged and expired tokens', async () => {
  const key = `${a.id}/lista/b.txt`;
  const s = await priv(a).createSignedUrl(key, 60);
  assert.equal(s.error, null);
  assert.ok(s.data.signedUrl.startsWith(`${url}/storage/v1/object/sign/conf-private/${key}?token=`));
  const res = await fetch(s.data.signedUrl);
  assert.equal(res.status, 200);
  assert.equal(await res.text(), 'b.txt');
  const dl = await fetch(`${s.data.signedUrl}&download=nota.txt`);
  assert.equal(dl.headers.get('content-disposition'), 'attachment; filename="nota.txt"');

  const token = new URL(s.data.signedUrl).searchParams.get('token');
  const other = await fetch(`${url}/storage/v1/object/sign/conf-private/${a.id}/lista/c.txt?token=${token}`);
  assert.equal(other.status, 400);
  assert.equal((await other.json()).error, 'InvalidSignature');
  const now = Math.floor(Date.now() / 1000);
  const expired = sign({ url: `conf-private/${key}`, iat: now - 120, exp: now - 60 });
  const old = await fetch(`${url}/storage/v1/object/sign/conf-private/${key}?token=${expired}`);
  assert.deepEqual([old.status, (await old.json()).message], [400, 'jwt expired']);
  const forged = `${token.slice(0, -4)}AAAA`;
  assert.equal((await fetch(`${url}/storage/v1/object/sign/conf-private/${key}?token=${forged}`)).status, 400);

  const many = await priv(a).createSignedUrls([key, `${a.id}/missing.txt`, `${b.id}/x.txt`], 60);
  assert.equal(many.error, null);
  assert.equal(many.data[0].error, null);
  assert.equal((await fetch(many.data[0].signedUrl)).status, 200);
  assert.equal(many.data[1].signedUrl, null);
  assert.notEqual(many.data[2].error, null);

  const missing = await priv(a).createSignedUrl(`${a.id}/missing.txt`, 60);
  assert.equal(missing.error.statusCode, '404');
});

await test('signing takes expiresIn as a string of digits, as the hosted server converts it', async () => {
  const key = `${a.id}/lista/b.txt`;
  const signAs = (expiresIn) => fetch(`${url}/storage/v1/object/sign/conf-private/${key}`, {
    method: 'POST',
    headers: { apikey: anonKey, Authorization: `Bearer ${a.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ expiresIn }),
  });
  const digits = await signAs('3600');
  assert.equal(digits.status, 200);
  const signed = (await digits.json()).signedURL;
  assert.equal((await fetch(`${url}/storage/v1${signed}`)).status, 200);
  const words = await signAs('uma hora');
  assert.equal(words.status, 400);
  assert.equal((await words.json()).message, 'body/expiresIn must be integer');
  const missing = await signAs(undefined);
  assert.equal((await missing.json()).message, "body must have required property 'expiresIn'");
});

await test('public URLs serve public buckets only, without a key', async () => {
  const key = `${a.id}/avatar.png`;
  assert.equal((await a.client.storage.from('conf-public').upload(key, png, { contentType: 'image/png' })).error, null);
  const pub = a.client.storage.from('conf-public').getPublicUrl(key);
  assert.equal(pub.data.publicUrl, `${url}/storage/v1/object/public/conf-public/${key}`);
  const res = await fetch(pub.data.publicUrl);
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await res.arrayBuffer()), png);
  const hidden = await fetch(priv(a).getPublicUrl(`${a.id}/lista/b.txt`).data.publicUrl);
  assert.equal(hidden.status, 400);
});

await test('policies: another user cannot read, sign, write, overwrite, move or remove', async () => {
  const key = `${a.id}/lista/c.txt`;
  const read = await priv(b).download(key);
  assert.equal(read.error.statusCode, '404');
  assert.equal((await priv(b).createSignedUrl(key, 60)).error.statusCode, '404');
  const write = await priv(b).upload(`${a.id}/intruso.txt`, Buffer.from('x'), { contentType: 'text/plain' });
  assert.equal(write.error.statusCode, '403');
  const over = await priv(b).upload(key, Buffer.from('x'), { contentType: 'text/plain', upsert: true });
  assert.notEqual(over.error, null);
  assert.equal((await priv(b).move(key, `${b.id}/roubado.txt`)).error.statusCode, '404');
  const rm = await priv(b).remove([key]);
  assert.equal(rm.error, null);
  assert.deepEqual(rm.data, []);
  assert.equal(await text((await priv(a).download(key)).data), 'c.txt');
  const anonUp = await anon.storage.from('conf-private').upload(`${a.id}/anon.txt`, Buffer.from('x'), { contentType: 'text/plain' });
  assert.equal(anonUp.error.statusCode, '403');
  assert.equal((await anon.storage.from('conf-private').download(key)).error.statusCode, '404');
});

await test('move, copy and remove', async () => {
  const src = `${a.id}/lista/a2.txt`;
  const mv = await priv(a).move(src, `${a.id}/movido/a2.txt`);
  assert.equal(mv.error, null, JSON.stringify(mv.error));
  assert.equal((await priv(a).download(src)).error.statusCode, '404');
  assert.equal(await text((await priv(a).download(`${a.id}/movido/a2.txt`)).data), 'a2.txt');
  const cp = await priv(a).copy(`${a.id}/movido/a2.txt`, `${a.id}/copia.txt`);
  assert.equal(cp.error, null);
  assert.equal(cp.data.path, `conf-private/${a.id}/copia.txt`);
  assert.equal(await text((await priv(a).download(`${a.id}/copia.txt`)).data), 'a2.txt');
  assert.notEqual((await priv(a).move(`${a.id}/copia.txt`, `${b.id}/fora.txt`)).error, null);

  const rm = await priv(a).remove([`${a.id}/copia.txt`, `${a.id}/movido/a2.txt`, `${a.id}/nao-existe.txt`]);
  assert.equal(rm.error, null);
  assert.deepEqual(rm.data.map((o) => o.name).sort(), [`${a.id}/copia.txt`, `${a.id}/movido/a2.txt`]);
  assert.equal((await priv(a).download(`${a.id}/copia.txt`)).error.statusCode, '404');
  assert.equal(existsSync(path.join(storageDir, 'conf-private', a.id, 'movido')), false);
});

await test('an expired access token is refused', async () => {
  const now = Math.floor(Date.now() / 1000);
  const stale = sign({ sub: a.id, role: 'authenticated', iat: now - 7200, exp: now - 3600 });
  const res = await fetch(`${url}/storage/v1/object/conf-private/${a.id}/lista/b.txt`, { headers: { apikey: anonKey, Authorization: `Bearer ${stale}` } });
  assert.equal(res.status, 400);
  assert.deepEqual(await res.json(), { statusCode: '403', error: 'Unauthorized', message: 'jwt expired' });
  const nokey = await fetch(`${url}/storage/v1/object/conf-private/${a.id}/lista/b.txt`, { headers: { Authorization: `Bearer ${a.token}` } });
  assert.equal(nokey.status, 401);
});

finish();
