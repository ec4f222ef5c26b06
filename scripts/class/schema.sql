-- A class database (one per class): its pupils, their sessions as the
-- program sends them, and the teacher's assignments. Run by
-- scripts/class-server.sh as the database's owner, with the psql variables
-- `pupils` (the group role every pupil's login of this class is a member
-- of) and `teacher` (the teacher's login).
--
-- Who may do what is enforced here, by privileges and row-level security,
-- not by the program: a pupil's login inserts and reads only its own
-- sessions and reads the assignments; the teacher's login reads the
-- whole class and writes the assignments. Nobody but the owner changes
-- or deletes a session.

\set ON_ERROR_STOP on
BEGIN;

CREATE TABLE pupils (
    login name PRIMARY KEY,
    number integer NOT NULL UNIQUE,
    name text NOT NULL
);

-- One row per session a pupil's program sent. global_id is the program's
-- own name for the session (its history's id and the session's id), so a
-- session sent twice (after a lost acknowledgement) is stored once.
CREATE TABLE sessions (
    pupil name NOT NULL DEFAULT current_user REFERENCES pupils (login),
    global_id text NOT NULL,
    started_at timestamptz NOT NULL,
    set_id text NOT NULL,
    genre text NOT NULL,
    practice text NOT NULL,
    judge text NOT NULL,
    input_method text NOT NULL,
    time_limit_ms integer NOT NULL,
    elapsed_ms bigint NOT NULL,
    correct_chars bigint NOT NULL,
    attempts bigint NOT NULL,
    correct_attempts bigint NOT NULL,
    misses bigint NOT NULL,
    corrections bigint NOT NULL,
    completed boolean NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (pupil, global_id)
);
CREATE INDEX sessions_pupil_started ON sessions (pupil, started_at);

CREATE TABLE session_problems (
    pupil name NOT NULL DEFAULT current_user,
    global_id text NOT NULL,
    seq integer NOT NULL,
    problem_id text NOT NULL,
    text text NOT NULL,
    PRIMARY KEY (pupil, global_id, seq),
    FOREIGN KEY (pupil, global_id) REFERENCES sessions ON DELETE CASCADE
);

CREATE TABLE events (
    pupil name NOT NULL DEFAULT current_user,
    global_id text NOT NULL,
    seq integer NOT NULL,
    t_ms bigint NOT NULL,
    problem_seq integer NOT NULL,
    pos integer NOT NULL,
    expected integer NOT NULL,
    actual integer NOT NULL,
    kind smallint NOT NULL,
    correct boolean NOT NULL,
    PRIMARY KEY (pupil, global_id, seq),
    FOREIGN KEY (pupil, global_id) REFERENCES sessions ON DELETE CASCADE
);

CREATE TABLE compositions (
    pupil name NOT NULL DEFAULT current_user,
    global_id text NOT NULL,
    seq integer NOT NULL,
    problem_seq integer NOT NULL,
    keys integer NOT NULL,
    deletions integer NOT NULL,
    miss_seq integer,
    PRIMARY KEY (pupil, global_id, seq),
    FOREIGN KEY (pupil, global_id) REFERENCES sessions ON DELETE CASCADE
);

-- A drill the teacher hands out: the condition to practise under and the
-- goal that makes it done (a session under the condition meeting it).
CREATE TABLE assignments (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    set_id text NOT NULL,
    genre text NOT NULL,
    practice text NOT NULL,
    judge text NOT NULL,
    time_limit_ms integer NOT NULL DEFAULT 0,
    goal_cpm double precision,
    goal_accuracy double precision,
    due date,
    created_at timestamptz NOT NULL DEFAULT now()
);

-- A pupil replaces the one-time password the teacher handed out with one
-- its program made, sent already hashed (a SCRAM verifier), so no
-- password in the clear reaches the server's logs.
CREATE FUNCTION set_own_password(verifier text) RETURNS void
LANGUAGE plpgsql SECURITY INVOKER SET search_path = pg_catalog AS $$
BEGIN
    IF verifier NOT LIKE 'SCRAM-SHA-256$%' THEN
        RAISE EXCEPTION 'a SCRAM verifier is expected';
    END IF;
    EXECUTE format('ALTER ROLE %I PASSWORD %L', current_user, verifier);
END
$$;

ALTER TABLE pupils ENABLE ROW LEVEL SECURITY;
ALTER TABLE sessions ENABLE ROW LEVEL SECURITY;
ALTER TABLE session_problems ENABLE ROW LEVEL SECURITY;
ALTER TABLE events ENABLE ROW LEVEL SECURITY;
ALTER TABLE compositions ENABLE ROW LEVEL SECURITY;
ALTER TABLE assignments ENABLE ROW LEVEL SECURITY;

-- A pupil sees its own pupil row and sessions, and every assignment; the
-- teacher sees everything of the class and writes the assignments.
CREATE POLICY own_row ON pupils FOR SELECT TO :"pupils" USING (login = current_user);
CREATE POLICY whole_class ON pupils FOR SELECT TO :"teacher" USING (true);
CREATE POLICY whole_class ON assignments FOR SELECT TO :"pupils" USING (true);
CREATE POLICY teacher_writes ON assignments FOR ALL TO :"teacher" USING (true) WITH CHECK (true);
CREATE POLICY own_rows ON sessions FOR ALL TO :"pupils"
    USING (pupil = current_user) WITH CHECK (pupil = current_user);
CREATE POLICY whole_class ON sessions FOR SELECT TO :"teacher" USING (true);
CREATE POLICY own_rows ON session_problems FOR ALL TO :"pupils"
    USING (pupil = current_user) WITH CHECK (pupil = current_user);
CREATE POLICY whole_class ON session_problems FOR SELECT TO :"teacher" USING (true);
CREATE POLICY own_rows ON events FOR ALL TO :"pupils"
    USING (pupil = current_user) WITH CHECK (pupil = current_user);
CREATE POLICY whole_class ON events FOR SELECT TO :"teacher" USING (true);
CREATE POLICY own_rows ON compositions FOR ALL TO :"pupils"
    USING (pupil = current_user) WITH CHECK (pupil = current_user);
CREATE POLICY whole_class ON compositions FOR SELECT TO :"teacher" USING (true);

REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC;
REVOKE ALL ON FUNCTION set_own_password(text) FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"pupils", :"teacher";
GRANT EXECUTE ON FUNCTION set_own_password(text) TO :"pupils", :"teacher";
GRANT SELECT ON pupils, assignments TO :"pupils", :"teacher";
GRANT SELECT, INSERT ON sessions, session_problems, events, compositions TO :"pupils";
GRANT SELECT ON sessions, session_problems, events, compositions TO :"teacher";
GRANT INSERT, UPDATE, DELETE ON assignments TO :"teacher";

COMMIT;
