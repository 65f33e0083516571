-- Buckets and who may touch which object. Paths start with the folder that decides:
-- record-images/<workspace id>/..., avatars/<user id>/..., company-logos/<user id>/...

INSERT INTO storage.buckets (id, name, public, file_size_limit, allowed_mime_types) VALUES
  ('record-images', 'record-images', false, 1048576,
   ARRAY['image/jpeg', 'image/jpg', 'image/png', 'image/webp']),
  ('avatars', 'avatars', true, 5242880, ARRAY['image/png', 'image/jpeg', 'image/webp']),
  ('company-logos', 'company-logos', true, 5242880, ARRAY['image/png', 'image/jpeg', 'image/webp'])
ON CONFLICT (id) DO UPDATE SET
  public = EXCLUDED.public,
  file_size_limit = EXCLUDED.file_size_limit,
  allowed_mime_types = EXCLUDED.allowed_mime_types;

-- An unexpired grant of the caller names the object, or a folder ("/"-terminated) holding it.
CREATE FUNCTION private.can_purge(bucket text, object_name text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM private.storage_purge_grants g
    WHERE g.granted_to = auth.uid() AND g.bucket_id = bucket AND g.expires_at > now()
      AND (g.path = object_name
           OR (right(g.path, 1) = '/' AND left(object_name, length(g.path)) = g.path)))
$$;

-- The logo is named by a workspace, or one of its headers, that the caller administers.
CREATE FUNCTION private.logo_removable(object_name text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.workspaces w
    WHERE w.id = ANY (private.my_admin_workspace_ids())
      AND private.logo_object_name(w.logo_url) = object_name)
  OR EXISTS (
    SELECT 1 FROM public.company_profiles c
    WHERE c.workspace_id = ANY (private.my_admin_workspace_ids())
      AND private.logo_object_name(c.logo_url) = object_name)
$$;

GRANT EXECUTE ON FUNCTION private.can_purge(text, text), private.logo_removable(text)
  TO authenticated, service_role;

CREATE POLICY record_images_select ON storage.objects FOR SELECT TO authenticated
  USING (bucket_id = 'record-images'
         AND (private.is_member((storage.foldername(name))[1]) OR private.can_purge(bucket_id, name)));
CREATE POLICY record_images_insert ON storage.objects FOR INSERT TO authenticated
  WITH CHECK (bucket_id = 'record-images'
              AND private.is_member((storage.foldername(name))[1])
              AND name ~ '^[^/]+/records/[0-9]+/([0-9]+|new)/image_[0-9]+\.(jpg|jpeg|png|webp)$');
CREATE POLICY record_images_update ON storage.objects FOR UPDATE TO authenticated
  USING (bucket_id = 'record-images' AND private.is_member((storage.foldername(name))[1]))
  WITH CHECK (bucket_id = 'record-images'
              AND private.is_member((storage.foldername(name))[1])
              AND name ~ '^[^/]+/records/[0-9]+/([0-9]+|new)/image_[0-9]+\.(jpg|jpeg|png|webp)$');
CREATE POLICY record_images_delete ON storage.objects FOR DELETE TO authenticated
  USING (bucket_id = 'record-images'
         AND (private.is_member((storage.foldername(name))[1]) OR private.can_purge(bucket_id, name)));

CREATE POLICY avatars_select ON storage.objects FOR SELECT TO authenticated
  USING (bucket_id = 'avatars' AND (storage.foldername(name))[1] = (SELECT auth.uid())::text);
CREATE POLICY avatars_insert ON storage.objects FOR INSERT TO authenticated
  WITH CHECK (bucket_id = 'avatars' AND (storage.foldername(name))[1] = (SELECT auth.uid())::text);
CREATE POLICY avatars_update ON storage.objects FOR UPDATE TO authenticated
  USING (bucket_id = 'avatars' AND (storage.foldername(name))[1] = (SELECT auth.uid())::text)
  WITH CHECK (bucket_id = 'avatars' AND (storage.foldername(name))[1] = (SELECT auth.uid())::text);
CREATE POLICY avatars_delete ON storage.objects FOR DELETE TO authenticated
  USING (bucket_id = 'avatars' AND (storage.foldername(name))[1] = (SELECT auth.uid())::text);

-- A delete only reaches rows the caller can also select, so the logos an admin or a purge
-- grant may remove are selectable too (the bucket is public anyway).
CREATE POLICY company_logos_select ON storage.objects FOR SELECT TO authenticated
  USING (bucket_id = 'company-logos'
         AND ((storage.foldername(name))[1] = (SELECT auth.uid())::text
              OR private.logo_removable(name) OR private.can_purge(bucket_id, name)));
CREATE POLICY company_logos_insert ON storage.objects FOR INSERT TO authenticated
  WITH CHECK (bucket_id = 'company-logos' AND (storage.foldername(name))[1] = (SELECT auth.uid())::text);
CREATE POLICY company_logos_update ON storage.objects FOR UPDATE TO authenticated
  USING (bucket_id = 'company-logos' AND (storage.foldername(name))[1] = (SELECT auth.uid())::text)
  WITH CHECK (bucket_id = 'company-logos' AND (storage.foldername(name))[1] = (SELECT auth.uid())::text);
CREATE POLICY company_logos_delete ON storage.objects FOR DELETE TO authenticated
  USING (bucket_id = 'company-logos'
         AND ((storage.foldername(name))[1] = (SELECT auth.uid())::text
              OR private.logo_removable(name) OR private.can_purge(bucket_id, name)));
