#!/usr/bin/env bash
# Sets up a class database on a PostgreSQL server the school runs (see
# README, "Running a class"). Connects as a role that may create databases
# and roles, taken from libpq's usual variables (PGHOST, PGPORT, PGUSER;
# its password from ~/.pgpass or PGPASSFILE, never on the command line).
#
#   class-server.sh create CLASS [roster.csv]
#       creates the class database CLASS (lower-case letters, digits and _,
#       at most 20), its teacher's login CLASS_teacher and, from the roster,
#       one login per pupil (CLASS_NUMBER); prints every new login with its
#       one-time password as CSV (number,name,login,password) for the
#       teacher. The program replaces a one-time password at the first
#       join, so a printed password works once.
#   class-server.sh add CLASS roster.csv
#       adds the pupils of another roster to an existing class.
#
# The roster is CSV: number,name (an optional header line number,name);
# names are any text up to 200 characters. Nothing read from the roster or
# the command line becomes part of a statement: values travel as psql
# variables (quoted by psql) and logins are checked names.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

die() { echo "class-server: $*" >&2; exit 1; }
usage() { sed -n 's/^# \{0,1\}//; 2,18p' "$0" >&2; exit 2; }

[ $# -ge 2 ] || usage
command -v psql >/dev/null || die "psql is missing (Debian package postgresql-client)"
action=$1 class=$2 roster=${3:-}
[[ $class =~ ^[a-z][a-z0-9_]{0,19}$ ]] ||
  die "a class name is 1 to 20 lower-case letters, digits or _, starting with a letter"
pupils="${class}_pupils"
teacher="${class}_teacher"
psql_admin() { psql -X -q -v ON_ERROR_STOP=1 -d "${PGDATABASE:-postgres}" "$@"; }
psql_class() { psql -X -q -v ON_ERROR_STOP=1 -d "$class" "$@"; }

add_roster() {
  [ -r "$1" ] || die "cannot read the roster $1"
  psql_class -v db="$class" -v pupils="$pupils" -f "$here/class/roster.sql" <"$1"
}

case $action in
create)
  password=$(psql_admin -At -c "SELECT substr(replace(gen_random_uuid()::text, '-', ''), 1, 12)")
  psql_admin -v class="$class" -v pupils="$pupils" -v teacher="$teacher" -v password="$password" <<'SQL'
CREATE ROLE :"pupils" NOLOGIN;
CREATE ROLE :"teacher" LOGIN PASSWORD :'password';
CREATE DATABASE :"class";
REVOKE ALL ON DATABASE :"class" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"class" TO :"teacher";
SQL
  psql_class -v pupils="$pupils" -v teacher="$teacher" -f "$here/class/schema.sql"
  echo "number,name,login,password"
  echo "0,teacher,$teacher,$password"
  if [ -n "$roster" ]; then add_roster "$roster" | tail -n +2; fi
  ;;
add)
  [ -n "$roster" ] || usage
  add_roster "$roster"
  ;;
*) usage ;;
esac
