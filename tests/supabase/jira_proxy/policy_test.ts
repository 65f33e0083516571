// The jira-proxy policy against the case table the localbase function is tested with.
import { decide, isValidKey } from "../../../supabase/functions/jira-proxy/policy.ts";

type Case = { name: string; role: string; request: unknown; decision: string; status: number };
const cases: Case[] = JSON.parse(
  await Deno.readTextFile(new URL("../../../supabase/functions/jira-proxy/cases.json", import.meta.url)),
);

function check(condition: boolean, message: string) {
  if (!condition) throw new Error(message);
}

for (const c of cases) {
  Deno.test(c.name, () => {
    const d = decide(c.role, c.request);
    check(d.kind === c.decision, `${c.name}: decision ${d.kind}, expected ${c.decision}`);
    if (d.kind === "refuse") check(d.status === c.status, `${c.name}: status ${d.status}, expected ${c.status}`);
  });
}

Deno.test("the desk id is never the caller's", () => {
  const d = decide("authenticated", {
    method: "POST",
    path: "/rest/servicedeskapi/request",
    body: { serviceDeskId: "999", requestTypeId: "2", requestFieldValues: { summary: "a", description: "b" } },
  });
  check(d.kind === "create" && !("serviceDeskId" in d), "desk id passed through");
});

Deno.test("keys are anchored whole", () => {
  for (const bad of ["SUP-1\n", "sup-1", "SUP-1/x", "", "SUP-"]) check(!isValidKey(bad), bad);
  check(isValidKey("A_B2-10"), "A_B2-10");
});
