-- Finance: accounts, categories, transactions, the revenue goal and the transaction history.

CREATE TABLE public.financial_accounts (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL,
  initial_balance numeric NOT NULL DEFAULT 0,
  account_type text NULL,
  icon_name text NULL,
  is_active boolean NOT NULL DEFAULT true,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX financial_accounts_workspace_id_is_active_name_idx
  ON public.financial_accounts (workspace_id, is_active, name);

CREATE TABLE public.financial_categories (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  name text NOT NULL,
  type text NOT NULL CHECK (type IN ('income', 'expense')),
  color text NULL DEFAULT '#9E9E9E' CHECK (color ~ '^#[0-9A-Fa-f]{6}$'),
  icon text NULL DEFAULT 'category',
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX financial_categories_workspace_id_idx ON public.financial_categories (workspace_id);

CREATE TABLE public.financial_subcategories (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  category_id bigint NOT NULL REFERENCES public.financial_categories (id) ON DELETE CASCADE,
  name text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX financial_subcategories_category_id_idx ON public.financial_subcategories (category_id);
CREATE INDEX financial_subcategories_workspace_id_idx ON public.financial_subcategories (workspace_id);

CREATE TABLE public.financial_transactions (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  type text NOT NULL CHECK (type IN ('entrada', 'saida', 'transferencia')),
  amount numeric NOT NULL CHECK (amount >= 0),
  description text NULL,
  client_name text NULL,
  document_type text NULL,
  document_number text NULL,
  payment_method text NULL,
  installment_info text NULL,
  recurrence_id text NULL,
  responsible_name text NULL,
  client_instance_id bigint NULL REFERENCES public.entity_instances (id) ON DELETE SET NULL,
  source_document_id bigint NULL REFERENCES public.entity_instances (id) ON DELETE SET NULL,
  current_installment integer NULL CHECK (current_installment >= 1),
  total_installments integer NULL CHECK (total_installments >= 1),
  is_fixed boolean NOT NULL DEFAULT false,
  is_paid boolean NOT NULL DEFAULT false,
  release_date date NOT NULL DEFAULT current_date,
  due_date date NOT NULL,
  payment_date date NULL,
  from_account_id bigint NULL,
  to_account_id bigint NULL,
  field_breakdown jsonb NULL,
  category_id bigint NULL REFERENCES public.financial_categories (id) ON DELETE SET NULL,
  subcategory_id bigint NULL REFERENCES public.financial_subcategories (id) ON DELETE SET NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT financial_transactions_from_account_id_fkey FOREIGN KEY (from_account_id)
    REFERENCES public.financial_accounts (id) ON DELETE SET NULL,
  CONSTRAINT financial_transactions_to_account_id_fkey FOREIGN KEY (to_account_id)
    REFERENCES public.financial_accounts (id) ON DELETE SET NULL
);
CREATE INDEX financial_transactions_workspace_id_due_date_id_idx
  ON public.financial_transactions (workspace_id, due_date, id);
CREATE INDEX financial_transactions_workspace_id_is_paid_due_date_idx
  ON public.financial_transactions (workspace_id, is_paid, due_date);
CREATE INDEX financial_transactions_source_document_id_idx ON public.financial_transactions (source_document_id);
CREATE INDEX financial_transactions_client_instance_id_idx ON public.financial_transactions (client_instance_id);
CREATE INDEX financial_transactions_recurrence_id_idx ON public.financial_transactions (recurrence_id);
CREATE INDEX financial_transactions_from_account_id_idx ON public.financial_transactions (from_account_id);
CREATE INDEX financial_transactions_to_account_id_idx ON public.financial_transactions (to_account_id);
CREATE INDEX financial_transactions_category_id_idx ON public.financial_transactions (category_id);
CREATE INDEX financial_transactions_subcategory_id_idx ON public.financial_transactions (subcategory_id);

CREATE TABLE public.financial_settings (
  workspace_id text PRIMARY KEY REFERENCES public.workspaces (id) ON DELETE CASCADE,
  annual_revenue_goal numeric NULL,
  updated_at timestamptz NOT NULL DEFAULT now()
);

-- No foreign key on transaction_id: the "deleted" entry is written before the delete and
-- must outlive it.
CREATE TABLE public.transaction_history (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  transaction_id bigint NOT NULL,
  workspace_id text NOT NULL REFERENCES public.workspaces (id) ON DELETE CASCADE,
  action text NOT NULL
    CHECK (action IN ('created', 'updated', 'paid', 'unpaid', 'deleted', 'imported', 'batch_created')),
  changed_by text NULL,
  changed_by_id uuid NULL,
  changed_at timestamptz NOT NULL DEFAULT now(),
  snapshot jsonb NULL,
  previous_snapshot jsonb NULL,
  diff jsonb NULL
);
CREATE INDEX transaction_history_workspace_id_changed_at_idx
  ON public.transaction_history (workspace_id, changed_at DESC);
CREATE INDEX transaction_history_transaction_id_idx ON public.transaction_history (transaction_id);

-- Arguments: timestamp columns that always take the server's clock.
CREATE FUNCTION private.force_now() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  patch jsonb := '{}';
  col text;
BEGIN
  FOREACH col IN ARRAY TG_ARGV LOOP
    patch := patch || jsonb_build_object(col, now());
  END LOOP;
  NEW := jsonb_populate_record(NEW, patch);
  RETURN NEW;
END
$$;

CREATE TRIGGER force_now BEFORE INSERT OR UPDATE ON public.transaction_history
  FOR EACH ROW EXECUTE FUNCTION private.force_now('changed_at');
CREATE TRIGGER force_creator BEFORE INSERT OR UPDATE ON public.transaction_history
  FOR EACH ROW EXECUTE FUNCTION private.force_creator('changed_by_id');

CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.financial_subcategories
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace('category_id', 'financial_categories');
CREATE TRIGGER same_workspace BEFORE INSERT OR UPDATE ON public.financial_transactions
  FOR EACH ROW EXECUTE FUNCTION private.same_workspace(
    'from_account_id', 'financial_accounts', 'to_account_id', 'financial_accounts',
    'category_id', 'financial_categories', 'subcategory_id', 'financial_subcategories',
    'source_document_id', 'entity_instances', 'client_instance_id', 'entity_instances');

SELECT private.create_standard_triggers(t) FROM unnest(ARRAY['financial_accounts',
  'financial_categories', 'financial_subcategories', 'financial_transactions',
  'financial_settings', 'transaction_history']) AS t;

SELECT private.create_member_policies('financial_accounts', '{SELECT,INSERT,UPDATE}');
SELECT private.create_member_policies('financial_settings', '{SELECT,INSERT,UPDATE}');
SELECT private.create_member_policies('financial_categories', '{SELECT,INSERT,UPDATE,DELETE}');
SELECT private.create_member_policies('financial_subcategories', '{SELECT,INSERT,UPDATE,DELETE}');
SELECT private.create_member_policies('financial_transactions', '{SELECT,INSERT,UPDATE,DELETE}');
SELECT private.create_member_policies('transaction_history', '{SELECT,INSERT}');
