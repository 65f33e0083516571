-- The shapes where PostgREST's answers are easy to get wrong: ranges, a table linking to
-- itself, views over a table, two links between the same tables, a bare embedded count,
-- scalar functions. A fresh database per run.
CREATE TABLE users (
  username text PRIMARY KEY,
  age_range int4range
);
-- Views over users: their inferred links must not make the table's own ambiguous.
CREATE VIEW users_public AS SELECT username, age_range FROM users;
CREATE VIEW users_named AS SELECT username FROM users;
-- Two links between the same tables.
CREATE TABLE messages (
  id int PRIMARY KEY,
  body text NOT NULL,
  sender text NOT NULL REFERENCES users (username),
  receiver text NOT NULL REFERENCES users (username)
);
-- One link, by a column named after the target's key.
CREATE TABLE profiles (
  id int PRIMARY KEY,
  username text NOT NULL REFERENCES users (username),
  bio text
);
CREATE TABLE posts (
  id int PRIMARY KEY,
  author text NOT NULL REFERENCES users (username),
  title text NOT NULL
);
-- A table linking to itself.
CREATE TABLE people (
  id int PRIMARY KEY,
  name text NOT NULL,
  parent_id int REFERENCES people (id)
);
CREATE FUNCTION user_count() RETURNS bigint LANGUAGE sql STABLE AS $$ SELECT count(*) FROM users $$;
CREATE FUNCTION bump_posts() RETURNS bigint LANGUAGE sql VOLATILE AS $$
  UPDATE posts SET title = title || '!' RETURNING 1;
  SELECT count(*) FROM posts WHERE title LIKE '%!'
$$;

INSERT INTO users VALUES ('ana', '[1,10)'), ('bia', '[10,20)'), ('caio', '[30,40)');
INSERT INTO messages VALUES (1, 'oi', 'ana', 'bia'), (2, 'olá', 'bia', 'ana'), (3, 'e aí', 'ana', 'caio');
INSERT INTO profiles VALUES (1, 'ana', 'primeira'), (2, 'bia', NULL);
INSERT INTO posts VALUES (1, 'ana', 'um'), (2, 'ana', 'dois'), (3, 'bia', 'três');
INSERT INTO people VALUES (1, 'Avó', NULL), (2, 'Mãe', 1), (3, 'Tio', 1), (4, 'Neta', 2);

GRANT SELECT ON users, users_public, users_named, messages, profiles, posts, people TO anon;
GRANT UPDATE ON posts, users TO anon;
GRANT EXECUTE ON FUNCTION user_count(), bump_posts() TO anon;

-- A computed field: a function taking the row.
CREATE FUNCTION display_name(people) RETURNS text LANGUAGE sql STABLE AS $$ SELECT $1.name || ' #' || $1.id $$;
GRANT EXECUTE ON FUNCTION display_name(people) TO anon;

-- A function changing rows and answering them, for max-affected.
CREATE FUNCTION retitle_posts(p_suffix text) RETURNS SETOF posts LANGUAGE sql VOLATILE AS $$
  UPDATE posts SET title = title || p_suffix RETURNING *
$$;
GRANT EXECUTE ON FUNCTION retitle_posts(text) TO anon;

-- A second exposed schema (LOCALBASE_DB_SCHEMAS), with a table named as one of public's
-- and a schema that is not exposed.
CREATE SCHEMA lab;
CREATE TABLE lab.posts (id int PRIMARY KEY, reading text NOT NULL);
INSERT INTO lab.posts VALUES (1, 'do laboratório');
GRANT USAGE ON SCHEMA lab TO anon;
GRANT SELECT, INSERT ON lab.posts TO anon;
CREATE SCHEMA hidden;
CREATE TABLE hidden.posts (id int PRIMARY KEY);
GRANT USAGE ON SCHEMA hidden TO anon;
GRANT SELECT ON hidden.posts TO anon;

-- Amounts to aggregate.
CREATE TABLE sales (
  id int PRIMARY KEY,
  seller text NOT NULL REFERENCES users (username),
  amount numeric NOT NULL
);
INSERT INTO sales VALUES (1, 'ana', 10.5), (2, 'ana', 4.5), (3, 'bia', 7);
GRANT SELECT, UPDATE ON sales TO anon;

-- The service role reads and writes the suite's tables too (plans are its alone).
GRANT SELECT, UPDATE ON users, messages, posts, sales TO service_role;

-- Planner statistics that overstate the rows: 2,000 analysed, 10 kept, no autovacuum to
-- correct it, so a planned count differs from the exact one.
CREATE TABLE counted (id int PRIMARY KEY) WITH (autovacuum_enabled = false);
INSERT INTO counted SELECT generate_series(1, 2000);
ANALYZE counted;
DELETE FROM counted WHERE id > 10;
GRANT SELECT ON counted TO anon;
