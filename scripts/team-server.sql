-- Prepares a PostgreSQL server for comVesko's team store. Run by an administrator with psql:
--   psql -v desk_user=NAME -v desk_password=SECRET -v team_db=DATABASE -f team-server.sql
-- Safe to run again: what exists stays; the desk's password is set anew.
--
-- Three roles:
--   comvesko_owner  owns the tables; cannot log in. The program switches to it only inside
--                   the transaction that brings the tables to the current version.
--   comvesko_desk   may read and write rows; cannot log in. Row-level security (forced, so it
--                   binds the owner as well) limits every statement to the account the desk
--                   is logged into.
--   desk_user       the login the desks enter in their settings: a member of both that
--                   inherits neither; the program sets its session to comvesko_desk after
--                   connecting, so its statements run as a role that owns nothing.
-- None of them is a superuser or may bypass row-level security.
\set ON_ERROR_STOP on
SET client_min_messages = warning;

SELECT format('CREATE ROLE comvesko_owner NOLOGIN NOSUPERUSER NOBYPASSRLS')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'comvesko_owner') \gexec
SELECT format('CREATE ROLE comvesko_desk NOLOGIN NOSUPERUSER NOBYPASSRLS')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'comvesko_desk') \gexec
SELECT format('CREATE ROLE %I LOGIN NOINHERIT NOSUPERUSER NOBYPASSRLS NOCREATEDB NOCREATEROLE', :'desk_user')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'desk_user') \gexec
SELECT format('ALTER ROLE %I WITH LOGIN NOINHERIT PASSWORD %L', :'desk_user', :'desk_password') \gexec
SELECT format('GRANT comvesko_owner, comvesko_desk TO %I', :'desk_user') \gexec

SELECT format('CREATE DATABASE %I OWNER comvesko_owner ENCODING ''UTF8'' TEMPLATE template0', :'team_db')
 WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = :'team_db') \gexec
SELECT format('REVOKE ALL ON DATABASE %I FROM PUBLIC', :'team_db') \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO comvesko_desk', :'team_db') \gexec
-- The login inherits nothing: it is given the right to connect by name.
SELECT format('GRANT CONNECT ON DATABASE %I TO %I', :'team_db', :'desk_user') \gexec
