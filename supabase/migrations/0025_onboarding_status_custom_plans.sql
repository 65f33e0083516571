-- onboarding_status answers each check with one index probe on the workspace id. Under a
-- generic plan (the plan PL/pgSQL keeps after a few calls) the planner no longer knows which
-- workspace it probes and expects any workspace to hold its share of the rows, so a scan that
-- stops at the first row looks cheaper than the index: a workspace with no transactions then
-- reads the whole table. A plan made for each call's own workspace always takes the index.
ALTER FUNCTION public.onboarding_status(text) SET plan_cache_mode = force_custom_plan;
