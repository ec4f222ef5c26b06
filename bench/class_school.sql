-- A year of practice for one class database (run as its owner by
-- bench_class): 200 sessions per pupil spread over 365 days, each of 200
-- keystrokes with about one miss in twenty, under three conditions.
\set ON_ERROR_STOP on
INSERT INTO sessions (pupil, global_id, started_at, set_id, genre, practice, judge,
                      input_method, time_limit_ms, elapsed_ms, correct_chars, attempts,
                      correct_attempts, misses, corrections, completed)
SELECT p.login, 'school/' || g, now() - ((g * 37 + p.number * 11) % 365) * interval '1 day'
           - (g % 24) * interval '1 hour',
       (ARRAY['words', 'home', 'kana'])[1 + g % 3], 'Words', 'free', 'strict',
       (ARRAY['', 'romaji'])[1 + p.number % 2], 0, 60000 + (g % 7) * 1000,
       120 + (g * 13 + p.number * 7) % 120, 200, 190, 10, 2, true
FROM pupils p, generate_series(1, 200) g;
INSERT INTO events (pupil, global_id, seq, t_ms, problem_seq, pos, expected, actual, kind,
                    correct)
SELECT s.pupil, s.global_id, e, e * 300, e / 20, e % 20, 97 + (e * 7 + length(s.global_id)) % 26,
       CASE WHEN (e * 31 + length(s.pupil)) % 20 = 0 THEN 98 + (e * 7) % 25
            ELSE 97 + (e * 7 + length(s.global_id)) % 26 END,
       0, (e * 31 + length(s.pupil)) % 20 <> 0
FROM sessions s, generate_series(0, 199) e;
INSERT INTO assignments (set_id, genre, practice, judge, time_limit_ms, goal_cpm, created_at)
VALUES ('words', 'Words', 'free', 'strict', 0, 180, now() - interval '20 days');
VACUUM ANALYZE;
