-- onboarding_status runs on every menu choice and after every save, so each answer must come
-- from a few index probes whatever the workspace's size. The record tasks joined all of the
-- workspace's records to their types, and the team task counted the members: start instead
-- from the workspace's few record types and ask for one record of each, and ask for a second
-- member row.
CREATE OR REPLACE FUNCTION public.onboarding_status(p_workspace_id text) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  st private.workspace_state%ROWTYPE;
BEGIN
  PERFORM private.require_member(p_workspace_id);
  SELECT * INTO st FROM private.workspace_state s WHERE s.workspace_id = p_workspace_id;
  RETURN jsonb_build_object(
    'company_logo',
      EXISTS (SELECT 1 FROM public.workspaces w WHERE w.id = p_workspace_id AND coalesce(w.logo_url, '') <> '')
      OR EXISTS (SELECT 1 FROM public.company_profiles c
                 WHERE c.workspace_id = p_workspace_id AND coalesce(c.logo_url, '') <> ''),
    'company_profile',
      EXISTS (SELECT 1 FROM public.company_profiles c WHERE c.workspace_id = p_workspace_id),
    'first_client',
      EXISTS (SELECT 1 FROM public.custom_entities e
              WHERE e.workspace_id = p_workspace_id AND e.system_code = 'CLIENTE_PADRAO'
                AND EXISTS (SELECT 1 FROM public.entity_instances i
                            WHERE i.workspace_id = p_workspace_id AND i.template_id = e.id)),
    'first_record',
      EXISTS (SELECT 1 FROM public.custom_entities e
              WHERE e.workspace_id = p_workspace_id AND e.template_type = 'entidade'
                AND e.system_code IS DISTINCT FROM 'CLIENTE_PADRAO'
                AND EXISTS (SELECT 1 FROM public.entity_instances i
                            WHERE i.workspace_id = p_workspace_id AND i.template_id = e.id)),
    'first_document',
      EXISTS (SELECT 1 FROM public.custom_entities e
              WHERE e.workspace_id = p_workspace_id AND e.template_type = 'documento'
                AND EXISTS (SELECT 1 FROM public.entity_instances i
                            WHERE i.workspace_id = p_workspace_id AND i.template_id = e.id)),
    'first_transaction',
      EXISTS (SELECT 1 FROM public.financial_transactions t WHERE t.workspace_id = p_workspace_id),
    'invite_team',
      EXISTS (SELECT 1 FROM public.workspace_members m WHERE m.workspace_id = p_workspace_id OFFSET 1)
      OR EXISTS (SELECT 1 FROM public.workspace_invites v WHERE v.workspace_id = p_workspace_id),
    'explore_help', false,
    'manual_completed', to_jsonb(coalesce(st.manual_completed, '{}')),
    'dismissed_tasks', to_jsonb(coalesce(st.dismissed_tasks, '{}')),
    'checklist_dismissed', coalesce(st.checklist_dismissed, false));
END
$$;
