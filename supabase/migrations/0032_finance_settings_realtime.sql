-- Money screens keep what they read between visits and forget it on a change: another
-- member's account or revenue goal must reach them too, not only transactions. Subscribers
-- still see only the rows their SELECT policies let them read.
ALTER PUBLICATION supabase_realtime ADD TABLE public.financial_accounts, public.financial_settings;
