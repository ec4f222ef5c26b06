// What the class tests share: a throwaway PostgreSQL cluster
// (tests/class/pg_cluster.sh), class databases made by the project's own
// scripts/class-server.sh, a raw libpq connection for reading back what the
// server holds, and histories typed with the real engine.
#ifndef CLASS_FIXTURE_H
#define CLASS_FIXTURE_H

#include "test_history_util.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace classtest
{

using namespace histtest;

inline std::string script(const std::string &rel)
{
    return std::string(TAPPORA_SOURCE_DIR) + "/" + rel;
}

/* The output of a shell command, and its exit status. */
inline int run(const std::string &cmd, std::string *out = nullptr)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int st = pclose(p);
    if (out != nullptr)
        *out = text;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

/* A running cluster: its folder and its libpq variables as a shell prefix. */
struct Cluster {
    std::string dir;
    std::map<std::string, std::string> env;

    bool load()
    {
        std::ifstream in(dir + "/env");
        std::string line;
        while (std::getline(in, line)) {
            auto eq = line.find('=');
            if (eq != std::string::npos)
                env[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return env.count("PGPORT") == 1;
    }
    uint16_t port() const { return static_cast<uint16_t>(std::stoi(env.at("PGPORT"))); }
    std::string shell_env() const
    {
        return "PGHOST='" + env.at("PGHOST") + "' PGPORT=" + env.at("PGPORT") + " PGUSER=admin ";
    }
    std::string ca() const { return env.at("CLUSTER") + "/tls/ca.crt"; }
    std::string other_ca() const { return env.at("CLUSTER") + "/tls/other-ca.crt"; }
    bool stop() const
    {
        return run("bash " + script("tests/class/pg_cluster.sh") + " stop " + dir) == 0;
    }
    bool halt() const
    {
        return run("bash " + script("tests/class/pg_cluster.sh") + " halt " + dir) == 0;
    }
    bool restart() const
    {
        return run("bash " + script("tests/class/pg_cluster.sh") + " restart " + dir) == 0;
    }
};

/* One pupil's or the teacher's login from class-server.sh's output. */
struct Login {
    std::string number, name, login, password;
};

/* Splits one CSV record as PostgreSQL writes it (quotes doubled). */
inline std::vector<std::string> csv_fields(const std::string &line)
{
    std::vector<std::string> f(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            f.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    return f;
}

/* Creates the class `name` with the roster and returns the logins by
 * number ("0" is the teacher). */
inline std::map<std::string, Login> make_class(const Cluster &c, const TempDir &tmp,
                                               const std::string &name, const std::string &roster)
{
    std::string file = tmp.file(name + "-roster.csv");
    write_bytes(file, roster);
    std::string out;
    int rc = run(c.shell_env() + "bash " + script("scripts/class-server.sh") + " create " + name +
                     " " + file + " 2>&1",
                 &out);
    EXPECT_EQ(rc, 0) << out;
    std::map<std::string, Login> logins;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        auto f = csv_fields(line);
        if (f.size() == 4)
            logins[f[0]] = Login{f[0], f[1], f[2], f[3]};
    }
    return logins;
}

inline tc_class_params params(const Cluster &c, const std::string &db, const Login &who)
{
    tc_class_params p{};
    p.host = "127.0.0.1";
    p.port = c.port();
    p.database = db.c_str();
    p.login = who.login.c_str();
    p.password = who.password.c_str();
    p.timeout_s = 5;
    return p;
}

/* A raw connection for checking what the server holds, as admin over the
 * socket or as a login over TCP. */
class Pg
{
  public:
    Pg(const Cluster &c, const std::string &db, const Login *who = nullptr)
    {
        std::string port = c.env.at("PGPORT");
        std::string host = who ? "127.0.0.1" : c.env.at("PGHOST");
        const char *keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char *values[] = {host.c_str(),
                                port.c_str(),
                                db.c_str(),
                                who ? who->login.c_str() : "admin",
                                who ? who->password.c_str() : "",
                                nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    }
    ~Pg() { PQfinish(conn_); }
    /* The first column of every row, or "ERROR" when the statement fails. */
    std::vector<std::string> col(const std::string &sql, std::vector<const char *> params = {})
    {
        PGresult *r = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                   params.data(), nullptr, nullptr, 0);
        std::vector<std::string> out;
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
            out.push_back("ERROR");
        else
            for (int i = 0; i < PQntuples(r); ++i)
                out.emplace_back(PQgetvalue(r, i, 0));
        PQclear(r);
        return out;
    }
    std::string one(const std::string &sql, std::vector<const char *> params = {})
    {
        auto c = col(sql, params);
        return c.empty() ? "<no row>" : c[0];
    }

  private:
    PGconn *conn_;
};

/* A history with `n` sessions of 20 correct characters each. */
inline void fill_history(tc_history *h, int n)
{
    for (int i = 0; i < n; ++i) {
        Info info;
        info.started_unix += i * 60;
        save_typed(h, 20, 12000, info);
    }
}

/* The cluster ctest started for these tests, or why there is none. */
inline bool load_shared_cluster(Cluster &c, std::string *why)
{
    const char *dir = std::getenv("TAPPORA_CLASS_CLUSTER");
    if (dir == nullptr) {
        *why = "no test cluster (run through ctest, which starts one)";
        return false;
    }
    c.dir = dir;
    if (!c.load()) {
        *why = "the test cluster did not start (PostgreSQL missing?)";
        return false;
    }
    return true;
}

} // namespace classtest

#endif
