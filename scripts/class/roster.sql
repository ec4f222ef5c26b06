-- Adds the pupils of a roster (CSV on standard input: number,name; an
-- optional first line "number,name") to a class database, one login per
-- pupil, and prints each new pupil's one-time password for the teacher.
-- Run by scripts/class-server.sh with the psql variables `db` (the class
-- database, also the first part of every login) and `pupils` (the class's
-- group role). Names are any text; they are stored, never part of a
-- statement: logins are made of the database's name and the number alone.

\set ON_ERROR_STOP on
BEGIN;
CREATE TEMP TABLE roster_in (number text, name text) ON COMMIT DROP;
\copy roster_in FROM pstdin WITH (FORMAT csv)
CREATE TEMP TABLE roster_args ON COMMIT DROP AS
    SELECT :'db'::text AS db, :'pupils'::text AS pupils;
CREATE TEMP TABLE issued (number integer, name text, login text, password text) ON COMMIT DROP;

DO $$
DECLARE
    args record;
    r record;
    login text;
    password text;
BEGIN
    SELECT * INTO args FROM roster_args;
    DELETE FROM roster_in WHERE lower(trim(number)) = 'number' AND lower(trim(name)) = 'name';
    FOR r IN SELECT trim(number) AS number, name FROM roster_in LOOP
        IF r.number !~ '^[0-9]{1,6}$' OR r.number::integer < 1 THEN
            RAISE EXCEPTION 'roster: "%" is not a pupil number (1 or more, digits only; 0 is the teacher)', r.number;
        END IF;
        IF r.name IS NULL OR length(r.name) = 0 OR length(r.name) > 200 THEN
            RAISE EXCEPTION 'roster: pupil % needs a name of 1 to 200 characters', r.number;
        END IF;
        login := args.db || '_' || r.number::integer;
        password := substr(replace(gen_random_uuid()::text, '-', ''), 1, 12);
        EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', login, password, args.pupils);
        EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', args.db, login);
        INSERT INTO pupils (login, number, name) VALUES (login, r.number::integer, r.name);
        INSERT INTO issued VALUES (r.number::integer, r.name, login, password);
    END LOOP;
END
$$;

\copy (SELECT number, name, login, password FROM issued ORDER BY number) TO pstdout WITH (FORMAT csv, HEADER)
COMMIT;
