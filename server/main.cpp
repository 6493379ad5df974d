// fribbleworks-scored: the score server, and the operator's subcommands on its store.
#include <sodium.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "server/http.h"
#include "server/json.h"
#include "server/service.h"

#ifndef SCORED_VERSION
// When the build defines no version, --version prints 0.
#define SCORED_VERSION "0"
#endif

namespace fw::server {
namespace {

// Printed on standard output by --help, which then exits with status 0 before any other check,
// even the one for --store.
constexpr const char* Usage = R"(Usage: fribbleworks-scored [OPTION]...
       fribbleworks-scored COMMAND --store STORE [ARGUMENT]

Serves accounts, score posts and world tables over HTTP (docs/score-protocol.md).

Options:
  --store STORE          sqlite:PATH (made when missing) or postgresql://… (a libpq URI)
  --listen HOST:PORT     the address to serve on; port 0 takes a free one (default 127.0.0.1:8080)
  --games FILE           the games and their limits (default games.conf)
  --allow-origin ORIGIN  a browser origin allowed to call (repeatable; * for any)
  --cert FILE --key FILE serve TLS with this certificate chain and private key (PEM)
  --trust-proxy ADDRESS  a reverse proxy's address: its X-Forwarded-For names the client that the
                         per-address limits count (repeatable; ignored from any other peer)
  --port-file FILE       write the bound port to FILE once listening
  --access-log on|off    one JSON line per request on standard error (default on)
  --set NAME=VALUE       change a limit (see the manual page for the names)
  --test-clock           tests only: POST /v1/test/clock from loopback moves the clock
  --test-faults          tests only: honour the X-Test-Fault request header
  --help, --version

Commands:
  hide-score ID          take a score out of every table
  suspend ACCOUNT        refuse the account's sign-ins and posts
  unsuspend ACCOUNT
  reset-password ACCOUNT read a new password from standard input
  export [FILE]          every score as CSV (standard output when no FILE)
  backup FILE            a consistent copy of a running SQLite store
)";

// ParseOptions fills this in. An empty Command means Serve runs, and any other value means
// RunCommand does. The defaults here hold unless an option replaces them. Limits also gathers what
// --set, --trust-proxy, --allow-origin and --access-log give.
struct Options {
    std::string Command;
    // The one bare word after a command; a second bare word is refused as a bad option.
    std::string Argument;
    std::string Store;
    std::string ListenOn = "127.0.0.1:8080";
    std::string GamesFile = "games.conf";
    std::string Certificate, Key, PortFile;
    bool TestClock = false, TestFaults = false;
    Settings Limits;
};

// The limits --set can change, by name.
struct NamedSetting {
    // Each entry sets exactly one of the four member pointers below, and the one that is set
    // decides how SetLimit converts and stores the value.
    const char* Name;
    std::size_t Settings::*Size = nullptr;
    int Settings::*Int = nullptr;
    int64_t Settings::*Long = nullptr;
    double Settings::*Real = nullptr;
};
// Entries fill the pointers by position: a pointer in the second slot is size_t, the third int,
// the fourth int64_t and the fifth double. So the nullptr padding picks the type and must match
// the field's declared type.
const NamedSetting SettingNames[] = {
    {"max_header_bytes", &Settings::MaxHeaderBytes},
    {"max_body_bytes", &Settings::MaxBodyBytes},
    {"max_connections", &Settings::MaxConnections},
    {"read_timeout_seconds", nullptr, &Settings::ReadTimeoutSeconds},
    {"idle_timeout_seconds", nullptr, &Settings::IdleTimeoutSeconds},
    {"max_queued_requests", &Settings::MaxQueuedRequests},
    {"workers", &Settings::Workers},
    {"hash_threads", &Settings::HashThreads},
    {"hash_queue", &Settings::HashQueue},
    {"session_seconds", nullptr, nullptr, &Settings::SessionSeconds},
    {"refresh_seconds", nullptr, nullptr, &Settings::RefreshSeconds},
    {"ticket_seconds", nullptr, nullptr, &Settings::TicketSeconds},
    {"account_failures", nullptr, &Settings::AccountFailures},
    {"address_failures", nullptr, &Settings::AddressFailures},
    {"lockout_seconds", nullptr, nullptr, &Settings::LockoutSeconds},
    {"requests_per_second", nullptr, nullptr, nullptr, &Settings::RequestsPerSecond},
    {"request_burst", nullptr, nullptr, nullptr, &Settings::RequestBurst},
    {"guest_burst", nullptr, nullptr, nullptr, &Settings::GuestBurst},
    {"guest_every_seconds", nullptr, nullptr, nullptr, &Settings::GuestEverySeconds},
    {"group_commit_max", &Settings::GroupCommitMax},
    {"checkpoint_frames", nullptr, &Settings::CheckpointFrames},
};

// A value its field cannot hold is refused rather than converted into whatever the cast makes of it.
bool Fits(const NamedSetting& n, double v) {
    // std::stod accepts "inf" and "nan", so those are refused here before any cast.
    if (!std::isfinite(v)) return false;
    // Negative values never reach here, because SetLimit refuses them first.
    if (n.Int) return v <= std::numeric_limits<int>::max();
    // 2^62 is below the largest int64_t, so the casts in SetLimit cannot overflow either type.
    if (n.Size || n.Long) return v < 0x1p62;
    return true;
}

// Takes NAME=VALUE, e.g. "workers=8". The name must be one of SettingNames and the value a whole
// decimal number its field can hold; anything else gives false.
bool SetLimit(Settings& s, const std::string& assignment) {
    // Splits at the first '=', so a name never holds one and a value may.
    auto eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
    for (const auto& n : SettingNames) {
        if (name != n.Name) continue;
        try {
            std::size_t used = 0;
            // Throws on text with no leading number or a value beyond double's range; the catch
            // below turns both into a refusal.
            double v = std::stod(value, &used);
            // A value with trailing text such as "8x" fails the used check. Integer fields need at
            // least 1, except those with "timeout" in their name.
            if (used != value.size() || v < 0 || !Fits(n, v) || (!n.Real && v < 1 && name.find("timeout") == std::string::npos)) return false;
            // The conversion truncates toward zero, so "workers=3.9" stores 3.
            if (n.Size) s.*n.Size = static_cast<std::size_t>(v);
            if (n.Int) s.*n.Int = static_cast<int>(v);
            if (n.Long) s.*n.Long = static_cast<int64_t>(v);
            if (n.Real) s.*n.Real = v;
            // A zero is written but still reported as a failure for every field except a real one,
            // and ParseOptions then exits with status 2.
            return v > 0 || n.Real;
        } catch (...) {
            // Any exception from std::stod, for a missing number or one out of range, is a
            // refusal.
            return false;
        }
    }
    return false;
}

// An address that NormalAddress rejects fails the option instead of being ignored.
bool TrustProxy(Settings& s, const std::string& text) {
    auto address = NormalAddress(text);
    if (address) s.TrustedProxies.push_back(*address);
    return address.has_value();
}

// Exit status 2 with a line on standard error for any option it does not know or that lacks its value.
bool ParseOptions(int argc, char** argv, Options& o, int& status) {
    // A command is taken only from the very first argument, so any options must come after it.
    int i = 1;
    if (i < argc && argv[i][0] != '-') o.Command = argv[i++];
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument as the option's value; false when the option is the last one
        // on the line.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        bool ok = true;
        // Options are read in order, so a bad option before --help ends the run with status 2
        // instead of printing the usage.
        if (a == "--help") {
            std::cout << Usage;
            status = 0;
            return false;
        } else if (a == "--version") {
            std::cout << "fribbleworks-scored " << SCORED_VERSION << "\n";
            status = 0;
            return false;
        } else if (a == "--store") ok = value(o.Store);
        else if (a == "--listen") ok = value(o.ListenOn);
        else if (a == "--games") ok = value(o.GamesFile);
        else if (a == "--cert") ok = value(o.Certificate);
        else if (a == "--key") ok = value(o.Key);
        else if (a == "--port-file") ok = value(o.PortFile);
        else if (a == "--trust-proxy") ok = value(v) && TrustProxy(o.Limits, v);
        else if (a == "--allow-origin") ok = value(v) && (o.Limits.AllowedOrigins.push_back(v), true);
        else if (a == "--access-log") ok = value(v) && (v == "on" || v == "off") && ((o.Limits.AccessLog = v == "on"), true);
        else if (a == "--set") ok = value(v) && SetLimit(o.Limits, v);
        else if (a == "--test-clock") o.TestClock = true;
        else if (a == "--test-faults") o.TestFaults = true;
        else if (a[0] != '-' && o.Argument.empty() && !o.Command.empty()) o.Argument = a;
        else ok = false;
        // Reached for an unknown option, an option missing its value, a value its check refused,
        // or a bare word given with no command or after the first one.
        if (!ok) {
            std::cerr << "fribbleworks-scored: bad option or value: " << a << "\nTry --help.\n";
            status = 2;
            return false;
        }
    }
    // TLS needs both --cert and --key, so either both are given or neither is.
    if (o.Certificate.empty() != o.Key.empty()) {
        std::cerr << "fribbleworks-scored: --cert and --key go together\n";
        status = 2;
        return false;
    }
    return true;
}

// Picks the store by the prefix of --store. The seven characters of "sqlite:" are dropped to leave
// the path, while PostgreSQL gets the whole URI.
std::unique_ptr<Store> OpenStore(const Options& o) {
    if (o.Store.rfind("sqlite:", 0) == 0) return OpenSqliteStore(o.Store.substr(7), o.Limits.GroupCommitMax, o.Limits.CheckpointFrames);
    if (o.Store.rfind("postgresql://", 0) == 0 || o.Store.rfind("postgres://", 0) == 0) return OpenPostgresStore(o.Store);
    // main catches this and exits with status 1.
    throw StoreError("unknown store \"" + o.Store + "\" (sqlite:PATH or postgresql://…)");
}

// Accepts only text that std::stoll reads to its end, e.g. "42" or "-7"; "42x", an empty string or
// a value beyond int64_t gives nothing.
std::optional<int64_t> Number(const std::string& text) {
    try {
        std::size_t used = 0;
        int64_t v = std::stoll(text, &used);
        if (used == text.size()) return v;
    } catch (...) {
    }
    return std::nullopt;
}

// The store opens before the command is looked at, so an unknown command given a bad store reports
// the store's error.
int RunCommand(const Options& o) {
    auto store = OpenStore(o);
    const std::string& c = o.Command;
    if (c == "export") {
        if (o.Argument.empty()) {
            store->ExportCsv(std::cout);
            return 0;
        }
        std::ofstream out(o.Argument);
        store->ExportCsv(out);
        // Closing flushes the stream, and its state afterwards shows whether any write, that flush
        // included, failed.
        out.close();
        if (!out) throw StoreError("cannot write " + o.Argument);
        return 0;
    }
    if (c == "backup") {
        // Unlike export, backup has no standard-output form.
        if (o.Argument.empty()) throw StoreError("backup needs a file");
        store->Backup(o.Argument);
        return 0;
    }
    // Every remaining command needs a numeric argument, so an unknown command with none is
    // reported as needing a number.
    auto id = Number(o.Argument);
    if (!id) {
        std::cerr << "fribbleworks-scored: " << c << " needs a number\n";
        return 2;
    }
    // Goes by score id and needs no account check; fails when the score is missing or already
    // hidden.
    if (c == "hide-score") return store->HideScore(*id) ? 0 : (std::cerr << "no visible score " << *id << "\n", 1);
    // suspend, unsuspend, reset-password and any unknown command given a number all need an
    // existing account first.
    if (!store->FindAccount(*id)) {
        std::cerr << "fribbleworks-scored: no account " << *id << "\n";
        return 1;
    }
    if (c == "suspend" || c == "unsuspend") {
        store->SetSuspended(*id, c == "suspend");
        // Suspending also ends every session, so tokens issued earlier stop working; unsuspending
        // leaves the account to sign in again.
        if (c == "suspend") store->DeleteSessionsOf(*id);
        return 0;
    }
    if (c == "reset-password") {
        std::string password;
        // Reads one line with its newline removed; at end of input the password stays empty and
        // fails the length check.
        std::getline(std::cin, password);
        // Lengths are counted in bytes, not characters.
        if (password.size() < exchange::MinPasswordLength || password.size() > exchange::MaxPasswordLength) {
            std::cerr << "fribbleworks-scored: a password has 8 to 128 characters\n";
            return 1;
        }
        // Accounts is built here only to hash the password under the configured limits; any
        // outcome other than Done exits with 1 and no message.
        Clock clock;
        Accounts accounts(*store, o.Limits, clock);
        std::string hash;
        if (accounts.Hash(password, hash) != HashOutcome::Done) return 1;
        store->SetPassword(*id, hash);
        // Existing sessions are deleted after the new hash is stored, so tokens issued under the
        // old password stop working.
        store->DeleteSessionsOf(*id);
        return 0;
    }
    std::cerr << "fribbleworks-scored: unknown command " << c << "\nTry --help.\n";
    return 2;
}

// t is milliseconds since the epoch. ms is the duration cut to whole microseconds and given in
// milliseconds: 0.0123456 s becomes 12345 µs and then 12.345.
void LogRequest(const Request& request, const Response& response, double seconds) {
    nlohmann::json line = {{"t", std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch()).count()},
                           {"addr", request.Address},
                           {"method", request.Method},
                           {"path", request.Path},
                           {"status", response.Status},
                           {"bytes", response.Body.size()},
                           {"ms", static_cast<int64_t>(seconds * 1e6) / 1e3}};
    if (response.Drop) line["dropped"] = true;
    // Dump replaces bytes that are not UTF-8, so a request path of any bytes cannot make the dump
    // fail.
    std::string text = Dump(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Loads the games, opens the store and wires the service into the listener. It then serves until
// SIGINT or SIGTERM, drains the listener and settles the store, in that order.
int Serve(const Options& o) {
    std::string error;
    // The games file is read before the store opens, so a bad file never touches the store.
    auto games = LoadGames(o.GamesFile, error);
    if (!games) {
        std::cerr << "fribbleworks-scored: " << error << "\n";
        return 1;
    }
    auto store = OpenStore(o);
    Clock clock;
    Accounts accounts(*store, o.Limits, clock);
    Service service{*store, accounts, *games, o.Limits, clock, {}, {}, o.TestClock, o.TestFaults};
    // The store reports a changed table by game and difficulty; a negative game drops every cached
    // table.
    store->Watch([&service](int game, int difficulty) {
        if (game < 0) service.Cache.DropAll();
        else service.Cache.Drop(game, difficulty);
    });
    // Every idle connection holds a descriptor: take all the system allows this process.
    rlimit files{};
    // Raises only the soft limit, up to the hard one; a failure leaves the limit the process had.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // The concurrency hint of 1 tells Asio that a single thread runs this context.
    boost::asio::io_context ioc(1);
    uint16_t port = 0;
    // The routes reach Listen as callbacks that hold the service by reference; the service lives
    // until Serve returns, after the loop and Drain.
    auto quick = [&service](const Request& r) { return RouteCached(service, r); };
    auto later = [&service](const Request& r, const Reply& reply) { return RouteLater(service, r, reply); };
    auto handler = [&service](const Request& r) { return Route(service, r); };
    // Every request is counted. The access-log flag is copied into the callback, so a line is
    // written only when the log was on at start.
    auto finished = [&service, log = o.Limits.AccessLog](const Request& r, const Response& response, double seconds) {
        service.Counters.Request(RouteName(r), response.Status, seconds);
        if (log) LogRequest(r, response, seconds);
    };
    // port receives the port actually bound, which differs from the one asked for when that was 0.
    auto listener = Listen(ioc, o.ListenOn, o.Limits, quick, later, handler, finished, o.Certificate, o.Key, port, error);
    if (!listener) {
        std::cerr << "fribbleworks-scored: " << error << "\n";
        return 1;
    }
    if (!o.PortFile.empty()) {
        // The port is written under a temporary name and then renamed, so a reader watching for
        // the file sees it only complete. The temporary stream closes at the end of its statement,
        // before the rename.
        std::string temporary = o.PortFile + ".part";
        std::ofstream(temporary) << port << "\n";
        std::rename(temporary.c_str(), o.PortFile.c_str());
    }
    // std::endl flushes, so a process reading standard output sees the line at once.
    std::cout << "listening on port " << port << std::endl;
    boost::asio::signal_set signals(ioc, SIGINT, SIGTERM);
    // Stopping the context makes ioc.run() below return.
    signals.async_wait([&](auto, int) { ioc.stop(); });
    ioc.run();
    // Drain runs only after the loop has stopped, and Settle only after Drain.
    Drain(*listener);
    store->Settle();
    return 0;
}

}  // namespace
}  // namespace fw::server

int main(int argc, char** argv) {
    using namespace fw::server;
    Options options;
    int status = 0;
    // false means exit at once: status 0 after --help or --version, 2 after a bad option.
    if (!ParseOptions(argc, argv, options, status)) return status;
    // libsodium is started before any store or command code runs.
    if (sodium_init() < 0) {
        std::cerr << "fribbleworks-scored: libsodium cannot start\n";
        return 1;
    }
    // Checked after the options are parsed, so --help and --version work without a store.
    if (options.Store.empty()) {
        std::cerr << "fribbleworks-scored: --store is needed\nTry --help.\n";
        return 2;
    }
    try {
        // Any std::exception from either mode, a StoreError among them, ends with its message and
        // status 1.
        return options.Command.empty() ? Serve(options) : RunCommand(options);
    } catch (const std::exception& e) {
        std::cerr << "fribbleworks-scored: " << e.what() << "\n";
        return 1;
    }
}
