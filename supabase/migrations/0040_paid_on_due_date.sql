-- What "paid" means, decided once where every write passes: a row is paid when is_paid is
-- set, on its payment date. A row marked paid without a payment date was paid on its due
-- date, and is stored so. Every figure then reads one rule, whether it asks for the flag
-- alone (the ledger's list, the report, the statement) or for the flag and a payment date
-- (the ledger's cards, the annual summary, the account balances, the dashboard's day).

CREATE FUNCTION private.paid_on_due_date() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  IF NEW.is_paid AND NEW.payment_date IS NULL THEN
    NEW.payment_date := NEW.due_date;
  END IF;
  RETURN NEW;
END
$$;

REVOKE EXECUTE ON FUNCTION private.paid_on_due_date() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER paid_on_due_date BEFORE INSERT OR UPDATE ON public.financial_transactions
  FOR EACH ROW EXECUTE FUNCTION private.paid_on_due_date();

-- The rows stored before: the ledger's running totals follow this update through their triggers.
UPDATE public.financial_transactions SET payment_date = due_date WHERE is_paid AND payment_date IS NULL;
