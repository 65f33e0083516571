-- The ledger's months and the annual summaries kept between visits show categories: another
-- member's rename or removal of one must reach them. Subscribers still see only the rows their
-- SELECT policies let them read.
ALTER PUBLICATION supabase_realtime ADD TABLE public.financial_categories, public.financial_subcategories;
