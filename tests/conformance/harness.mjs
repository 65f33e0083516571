// Shared set-up of the conformance suites: a database of its own in the
// cluster of LOCALBASE_PG_ADMIN, a localbase started on it, clients of the official
// JavaScript library, and a tiny test runner.
import assert from 'node:assert/strict';
import { spawn, execFile, execFileSync } from 'node:child_process';
import { createHmac, randomBytes, randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, existsSync, rmSync, unlinkSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const [binary, repoRoot] = process.argv.slice(2);
export const repo = repoRoot;
const admin = process.env.LOCALBASE_PG_ADMIN;
if (!admin || !binary || !repo) {
  console.error('conformance: LOCALBASE_PG_ADMIN and the localbase binary are needed; run through scripts/test');
  process.exit(1);
}
const modules = process.env.CONFORMANCE_NODE_MODULES || path.join(repo, 'tests/conformance/node_modules');
if (!existsSync(path.join(modules, '@supabase/supabase-js'))) {
  console.error(`conformance: @supabase/supabase-js is not installed in ${modules}; run scripts/setup`);
  process.exit(1);
}
const require = createRequire(path.join(modules, 'noop.js'));
const { createClient } = require('@supabase/supabase-js');
const ws = require('ws');

const dbName = `conformance_${process.pid}_${randomBytes(3).toString('hex')}`;
const adminDb = (db) => admin.replace(/dbname=\S+/, `dbname=${db}`);
export const psql = (sql, db = dbName) =>
  execFileSync('psql', ['-X', '-q', '-t', '-A', '-v', 'ON_ERROR_STOP=1', adminDb(db)], {
    input: sql, stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, PGOPTIONS: '--client-min-messages=warning' },
  }).toString().trim();

export const psqlAsync = (sql, db = dbName) => new Promise((resolve, reject) => {
  const child = execFile('psql', ['-X', '-q', '-t', '-A', '-v', 'ON_ERROR_STOP=1', adminDb(db)],
    { env: { ...process.env, PGOPTIONS: '--client-min-messages=warning' }, maxBuffer: 1 << 24 },
    (err, stdout) => (err ? reject(err) : resolve(stdout.toString().trim())));
  child.stdin.end(sql);
});

const work = mkdtempSync(path.join(tmpdir(), 'lb-conformance-ext-'));
export const secret = randomBytes(32).toString('hex');
let server;
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function cleanup() {
  if (server && server.exitCode === null) server.kill('SIGKILL');
  try { psql(`DROP DATABASE IF EXISTS "${dbName}" WITH (FORCE)`, 'postgres'); } catch { /* already gone */ }
  rmSync(work, { recursive: true, force: true });
}
process.on('exit', cleanup);
process.on('SIGINT', () => process.exit(130));

psql(`CREATE DATABASE "${dbName}"`, 'postgres');
for (const f of ['localbase/sql/bootstrap.sql', 'localbase/sql/auth_server.sql'])
  psql(readFileSync(path.join(repo, f), 'utf8'));

const keys = Object.fromEntries(
  execFileSync(binary, ['keys'], { env: { ...process.env, LOCALBASE_JWT_SECRET: secret } })
    .toString().trim().split('\n').map((l) => l.split(/=(.*)/s).slice(0, 2)));
export const anonKey = keys.LOCALBASE_ANON_KEY;
export const serviceKey = keys.LOCALBASE_SERVICE_ROLE_KEY;
export const storageDir = path.join(work, 'storage');
const portFile = path.join(work, 'port');
let port = 0;

// Starts localbase (again on the same port after a stop, as a restarted server would be).
export async function startServer() {
  if (existsSync(portFile)) unlinkSync(portFile);
  server = spawn(binary, [], {
    env: {
      ...process.env,
      LOCALBASE_DB: adminDb(dbName),
      LOCALBASE_JWT_SECRET: secret,
      LOCALBASE_PORT: String(port),
      LOCALBASE_PORT_FILE: portFile,
      LOCALBASE_OUTBOX_DIR: path.join(work, 'outbox'),
      LOCALBASE_STORAGE_DIR: storageDir,
    },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  for (let i = 0; i < 200 && !existsSync(portFile); i++) await sleep(25);
  if (!existsSync(portFile)) throw new Error('localbase did not start');
  port = Number(readFileSync(portFile, 'utf8').trim());
  return `http://127.0.0.1:${port}`;
}
export async function stopServer() {
  const exited = new Promise((r) => server.once('exit', r));
  server.kill('SIGTERM');
  await exited;
}

export const url = await startServer();

export const sign = (claims) => {
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const input = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64(claims)}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
};

export const clientOptions = { auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false }, realtime: { transport: ws } };
export const anon = createClient(url, anonKey, clientOptions);
export const service = createClient(url, serviceKey, clientOptions);

// A signed-in user: an access token as the auth server would issue it.
export function newUser() {
  const id = randomUUID();
  const now = Math.floor(Date.now() / 1000);
  const token = sign({ sub: id, role: 'authenticated', aud: 'authenticated', email: `${id.slice(0, 8)}@exemplo.com.br`, iat: now, exp: now + 3600 });
  const client = createClient(url, anonKey, { ...clientOptions, accessToken: async () => token });
  return { id, token, client };
}

let failures = 0;
export async function test(name, fn) {
  try {
    await fn();
    console.log(`ok    ${name}`);
  } catch (e) {
    failures++;
    console.log(`FAIL  ${name}\n      ${String(e.message).split('\n').slice(0, 14).join('\n      ')}\n      ${e.stack?.split('\n').find((l) => l.includes('.mjs:'))}`);
  }
}
export function finish() {
  console.log(failures ? `${failures} failed` : 'all passed');
  process.exit(failures ? 1 : 0);
}
export { assert, createClient, ws };
