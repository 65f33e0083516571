// jira-proxy on a hosted project: verifies the caller, applies the policy, and speaks to the
// service desk with credentials that never leave the server. The caller's token is used only
// to identify the caller; it is never sent to the desk, and nothing here logs it.
//
// Secrets: SUPPORT_DESK_URL (https), SUPPORT_DESK_EMAIL, SUPPORT_DESK_API_TOKEN and
// SUPPORT_DESK_ID; SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY come with
// the platform. Without a desk address every call is refused with 503.
import { decide } from "./policy.ts";

const env = (name: string) => Deno.env.get(name) ?? "";

function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}
const deskError = (status: number, message: string) => json(status, { errorMessages: [message], errors: {} });

async function caller(authorization: string): Promise<{ id: string; role: string } | null> {
  if (!authorization.startsWith("Bearer ")) return null;
  const reply = await fetch(`${env("SUPABASE_URL")}/auth/v1/user`, {
    headers: { apikey: env("SUPABASE_ANON_KEY"), Authorization: authorization },
  });
  if (!reply.ok) return null;
  const user = await reply.json();
  return typeof user?.id === "string" ? { id: user.id, role: user.role ?? "authenticated" } : null;
}

async function rest(path: string, init: RequestInit): Promise<Response> {
  const key = env("SUPABASE_SERVICE_ROLE_KEY");
  return await fetch(`${env("SUPABASE_URL")}/rest/v1/${path}`, {
    ...init,
    headers: { apikey: key, Authorization: `Bearer ${key}`, "Content-Type": "application/json", ...init.headers },
  });
}

async function desk(method: string, path: string, body?: unknown): Promise<Response> {
  const base = new URL(env("SUPPORT_DESK_URL"));
  const credentials = btoa(`${env("SUPPORT_DESK_EMAIL")}:${env("SUPPORT_DESK_API_TOKEN")}`);
  return await fetch(new URL(path, base), {
    method,
    redirect: "error",
    headers: { Authorization: `Basic ${credentials}`, Accept: "application/json", "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

Deno.serve(async (req) => {
  if (req.method !== "POST") return deskError(405, "method not allowed");
  const user = await caller(req.headers.get("Authorization") ?? "");
  let request: unknown;
  try {
    request = await req.json();
  } catch {
    return deskError(400, "body must be JSON");
  }
  const decision = decide(user ? "authenticated" : "anon", request);
  if (decision.kind === "refuse") return deskError(decision.status, decision.message);
  const deskUrl = env("SUPPORT_DESK_URL");
  if (!deskUrl.startsWith("https://")) return deskError(503, "support desk not configured");
  if (decision.kind === "create") {
    // A create sent again with the caller's key answers the ticket the first one made.
    const clientKey = (request as Record<string, unknown>).clientKey;
    const keyed = typeof clientKey === 'string' &&
        /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(clientKey);
    if (typeof clientKey === 'string' && !keyed) return deskError(400, 'clientKey must be a UUID');
    if (keyed) {
      const made = await rest(
          `support_ticket_refs?select=issue_key&verified=is.true&user_id=eq.${encodeURIComponent(user!.id)}` +
              `&client_key=eq.${encodeURIComponent(clientKey)}`,
          {method: 'GET'},
      );
      const rows = made.ok ? await made.json() : [];
      if (Array.isArray(rows) && rows.length > 0) return json(201, {issueKey: rows[0].issue_key});
    }
    const reply = await desk("POST", "/rest/servicedeskapi/request", {
      serviceDeskId: env("SUPPORT_DESK_ID"),
      requestTypeId: decision.requestTypeId,
      requestFieldValues: { summary: decision.summary, description: decision.description },
    });
    const text = await reply.text();
    if (reply.status !== 201) return new Response(text, { status: reply.status, headers: { "Content-Type": "application/json" } });
    let key = "";
    try {
      key = JSON.parse(text)?.issueKey ?? "";
    } catch { /* created without a readable key */ }
    if (/^[A-Z][A-Z0-9_]*-[0-9]+$/.test(key)) {
      await rest('support_ticket_refs?on_conflict=issue_key,user_id', {
        method: 'POST',
        headers: {Prefer: 'resolution=merge-duplicates'},
        body: JSON.stringify({
          issue_key: key,
          user_id: user!.id,
          type: decision.type,
          summary: decision.summary,
          verified: true,
          client_key: keyed ? clientKey : null,
        }),
      });
    }
    return json(201, { issueKey: key });
  }
  const ref = await rest(
    `support_ticket_refs?select=issue_key&verified=is.true&issue_key=eq.${encodeURIComponent(decision.key)}` +
      `&user_id=eq.${encodeURIComponent(user!.id)}`,
    { method: "GET" },
  );
  const rows = ref.ok ? await ref.json() : [];
  if (!Array.isArray(rows) || rows.length === 0) return deskError(404, "Request not found");
  const reply = await desk("GET", `/rest/servicedeskapi/request/${encodeURIComponent(decision.key)}`);
  if (reply.status !== 200) return deskError(reply.status, "status unavailable");
  const data = await reply.json().catch(() => null);
  const status = data?.currentStatus?.status;
  // Only the status leaves: nothing else of the desk's record reaches the caller.
  return typeof status === "string" ? json(200, { currentStatus: { status } }) : deskError(502, "status unavailable");
});
