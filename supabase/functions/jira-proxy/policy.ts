// What a caller of jira-proxy may ask the service desk: create a request of one of five
// types in the fixed desk, or read the status of one request by key. Everything else is
// refused here, before any call leaves the function. The C++ twin in localbase follows the
// same case table (cases.json).

export const CREATE_PATH = "/rest/servicedeskapi/request";
export const SUMMARY_LIMIT = 255;
export const DESCRIPTION_LIMIT = 32768;
export const REQUEST_TYPES: Record<string, string> = {
  "15": "bug",
  "50": "feature",
  "51": "feedback",
  "2": "support",
  "14": "contact",
};
const KEY = /^[A-Z][A-Z0-9_]*-[0-9]+$/;

export type Decision =
  | { kind: "create"; requestTypeId: string; type: string; summary: string; description: string }
  | { kind: "read"; key: string }
  | { kind: "refuse"; status: number; message: string };

export function isValidKey(key: string): boolean {
  return KEY.test(key);
}

function refuse(status: number, message: string): Decision {
  return { kind: "refuse", status, message };
}

// `role` is the verified token's role; `request` the caller's JSON body.
export function decide(role: string, request: unknown): Decision {
  if (role !== "authenticated") return refuse(401, "sign in required");
  if (typeof request !== "object" || request === null || Array.isArray(request)) {
    return refuse(400, "body must be an object");
  }
  const { method, path, body } = request as Record<string, unknown>;
  if (typeof method !== "string" || typeof path !== "string") return refuse(400, "method and path required");
  const readPrefix = CREATE_PATH + "/";
  const isCreate = method === "POST" && path === CREATE_PATH;
  const isRead = method === "GET" && path.startsWith(readPrefix) && path.length > readPrefix.length &&
    !path.slice(readPrefix.length).includes("/");
  if (!isCreate && !isRead) return refuse(403, "operation not allowed");
  if (isRead) {
    let key: string;
    try {
      key = decodeURIComponent(path.slice(readPrefix.length));
    } catch {
      return refuse(400, "invalid issue key");
    }
    return isValidKey(key) ? { kind: "read", key } : refuse(400, "invalid issue key");
  }
  if (typeof body !== "object" || body === null || Array.isArray(body)) return refuse(400, "body must be an object");
  const b = body as Record<string, unknown>;
  const requestTypeId = typeof b.requestTypeId === "string" ? b.requestTypeId : "";
  const type = REQUEST_TYPES[requestTypeId];
  if (!type) return refuse(400, "requestTypeId not allowed");
  const fields = b.requestFieldValues as Record<string, unknown> | undefined;
  const summary = fields && typeof fields.summary === "string" ? fields.summary : "";
  const description = fields && typeof fields.description === "string" ? fields.description : "";
  // Lengths in UTF-8 bytes, as the C++ twin counts them.
  const bytes = (s: string) => new TextEncoder().encode(s).length;
  if (summary.length === 0 || bytes(summary) > SUMMARY_LIMIT) return refuse(400, "Summary is invalid");
  if (bytes(description) > DESCRIPTION_LIMIT) return refuse(400, "Description too long");
  return { kind: "create", requestTypeId, type, summary, description };
}
