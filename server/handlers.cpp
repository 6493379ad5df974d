// The JSON handlers: each checks its request, asks the accounts module and the store, and answers.
#include <nlohmann/json.hpp>

#include <charconv>
#include <variant>

#include "server/json.h"
#include "server/service.h"

namespace fw::server {

using nlohmann::json;
using exchange::Error;
namespace field = exchange::field;

// Counts the refusal under its error name and takes the HTTP status from the error. Only a
// positive retryAfter adds retry_after to the body and a Retry-After header; an empty message
// leaves the message field out.
Response Refuse(Service& service, Error error, const std::string& message, int64_t retryAfter) {
    service.Counters.Refusal(std::string(exchange::ErrorName(error)));
    Response r;
    r.Status = exchange::ErrorStatus(error);
    json body = {{field::Error, exchange::ErrorName(error)}};
    if (!message.empty()) body[field::Message] = message;
    if (retryAfter > 0) {
        body[field::RetryAfter] = retryAfter;
        r.Headers.push_back({"Retry-After", std::to_string(retryAfter)});
    }
    r.Body = Dump(body);
    return r;
}

namespace {

Response Answer(const json& body, int status = 200) {
    Response r;
    r.Status = status;
    r.Body = Dump(body);
    return r;
}

// The session's tokens and expiries, with the account's id, name and guest flag nested under the
// account field.
json SessionJson(const IssuedSession& s, const Account& a) {
    return {{field::Token, s.Token},
            {field::Expires, s.Expires},
            {field::Refresh, s.Refresh},
            {field::RefreshExpires, s.RefreshExpires},
            {field::Account, {{field::Id, a.Id}, {field::Name, a.Name}, {field::Guest, a.Guest}}}};
}

std::string Bearer(const Request& request) {
    constexpr std::string_view Prefix = "Bearer ";
    // Only the exact, case-sensitive prefix "Bearer " counts. "Bearer abc" gives "abc"; any other
    // header gives an empty token, which the token checks then refuse.
    if (request.Authorization.compare(0, Prefix.size(), Prefix) != 0) return "";
    return request.Authorization.substr(Prefix.size());
}

// The signed-in account, or the refusal to send.
std::optional<Account> SignedIn(Service& s, const Request& request, Response& refusal) {
    // An unknown or expired token is refused as Unauthorized before suspension is looked at.
    auto account = s.Users.Authenticate(Bearer(request));
    if (!account) {
        refusal = Refuse(s, Error::Unauthorized, "sign in first");
        return std::nullopt;
    }
    if (account->Suspended) {
        refusal = Refuse(s, Error::Suspended, "this account is suspended");
        return std::nullopt;
    }
    return account;
}

std::optional<int64_t> ParseInt(std::string_view text) {
    int64_t v = 0;
    // The whole text must be one decimal number: "12x", "" and values beyond int64_t give nullopt,
    // "+5" is refused and "-5" accepted.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Returns the value of the first &-separated pair whose name matches exactly, without
// percent-decoding. In "after=1.2.3&limit=20", limit is "20"; "limit=" gives "", which callers
// read as not given.
std::string QueryValue(const std::string& query, std::string_view name) {
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string_view pair(query.data() + start, end - start);
        // pair.size() > name.size() makes pair[name.size()] exist; "limit" alone or "limits=3" do
        // not match.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        start = end + 1;
    }
    return "";
}

json RowJson(const ScoreRow& r) {
    return {{field::Rank, r.Rank},         {field::Id, r.Id},
            {field::Account, r.Account},   {"account_name", r.AccountName},
            {field::Name, r.Name},         {field::Score, r.Score},
            {field::PlayedMs, r.PlayedMs}, {field::At, r.At},
            {field::Unverified, r.Unverified}};
}

std::string CursorText(const ScoreRow& r) {
    // A cursor is "score.at.id" of the last row shown, e.g. "1500.2000.42", which ParseCursor
    // reads back for Db.Top.
    return std::to_string(r.Score) + "." + std::to_string(r.At) + "." + std::to_string(r.Id);
}

std::optional<Cursor> ParseCursor(const std::string& text) {
    auto a = text.find('.'), b = text.rfind('.');
    // The first and last dots split the three parts; with only one dot they coincide and the text
    // is refused. Extra dots land in the middle part, which ParseInt rejects.
    if (a == std::string::npos || a == b) return std::nullopt;
    auto score = ParseInt(std::string_view(text).substr(0, a));
    auto at = ParseInt(std::string_view(text).substr(a + 1, b - a - 1));
    auto id = ParseInt(std::string_view(text).substr(b + 1));
    if (!score || !at || !id) return std::nullopt;
    return Cursor{*score, *at, *id};
}

}  // namespace

// The table a request names, or nothing when the game, difficulty or period is unknown.
std::optional<TableKey> TableOf(Service& s, const Params& p, int64_t nowMs) {
    auto game = ParseInt(p[0]), difficulty = ParseInt(p[1]);
    auto period = exchange::ParsePeriod(p[2]);
    // Bounds are checked before the casts to int, so the narrowing never sees an out-of-range
    // value.
    if (!game || !difficulty || !period || *game < 0 || *game > 1'000'000 || *difficulty < 0 || *difficulty > 1000)
        return std::nullopt;
    const Difficulty* d = s.Known.Find(static_cast<int>(*game), static_cast<int>(*difficulty));
    if (!d) return std::nullopt;
    // PeriodNo stays 0 for all-time tables; week and today tables get the current week or day
    // number from nowMs.
    TableKey t{static_cast<int>(*game), static_cast<int>(*difficulty), *period, 0, BucketWidth(*d)};
    if (*period == exchange::Period::Week) t.PeriodNo = WeekOf(nowMs);
    if (*period == exchange::Period::Today) t.PeriodNo = DayOf(nowMs);
    return t;
}

// Never below 1: a ceiling of 1,000,000 gives 15, and any ceiling under 131072 gives 1.
int64_t BucketWidth(const Difficulty& d) { return std::max<int64_t>(1, d.Ceiling / 65536); }

Response Health(Service& s, const Request&, const Params&) {
    return Answer({{"status", "ok"}, {"store", s.Db.Durability()}});
}

Response MetricsText(Service& s, const Request&, const Params&) {
    Response r;
    r.ContentType = "text/plain; version=0.0.4";
    r.Body = s.Counters.Text();
    return r;
}

Response ListGames(Service& s, const Request&, const Params&) {
    json games = json::array();
    for (const auto& g : s.Known.List) {
        json difficulties = json::array();
        for (const auto& d : g.Difficulties)
            difficulties.push_back({{"number", d.Number}, {"name", d.Name}, {"ceiling", d.Ceiling}, {"min_play_ms", d.MinPlayMs}});
        games.push_back({{"number", g.Number}, {"name", g.Name}, {"unverified", g.AllowUnverified}, {"difficulties", difficulties}});
    }
    return Answer({{"games", games}});
}

Response Register(Service& s, const Request& request, const Params&) {
    auto body = ParseObject(request.Body);
    auto name = body ? Text(*body, field::Name) : std::nullopt;
    auto password = body ? Text(*body, field::Password) : std::nullopt;
    if (!name || !password) return Refuse(s, Error::BadRequest, "name and password are needed");
    // Refuses invalid names and names whose key starts with "guest.", keeping registered names
    // apart from the "Guest." names that Guest creates.
    if (!exchange::ValidUserName(*name) || exchange::NameKey(*name).starts_with("guest."))
        return Refuse(s, Error::BadName, "2 to 24 letters, digits, spaces, '_' or '.'");
    if (password->size() < exchange::MinPasswordLength || password->size() > exchange::MaxPasswordLength)
        return Refuse(s, Error::BadPassword, "8 to 128 characters");
    // A guest signed in on this installation hands its scores to the new account.
    std::optional<int64_t> guest;
    // The bearer token is optional here; only a token that belongs to a guest passes that guest's
    // id to CreateAccount.
    if (auto current = s.Users.Authenticate(Bearer(request)); current && current->Guest) guest = current->Id;
    std::string hash;
    // Hashing comes before any store write, so a Busy answer leaves nothing behind; the client is
    // told to retry after 1 second.
    if (s.Users.Hash(*password, hash) == HashOutcome::Busy) return Refuse(s, Error::Busy, "try again", 1);
    auto id = s.Db.CreateAccount(*name, hash, false, "", guest);
    if (!id) return Refuse(s, Error::NameTaken, "that name is taken");
    // Every cached table is dropped, since the guest's rows now belong to another account and
    // name.
    if (guest) s.Cache.DropAll();
    auto session = s.Users.StartSession(*id);
    return Answer(SessionJson(session, Account{*id, *name, "", false, false}), 201);
}

Response Login(Service& s, const Request& request, const Params&) {
    auto body = ParseObject(request.Body);
    auto name = body ? Text(*body, field::Name) : std::nullopt;
    auto password = body ? Text(*body, field::Password) : std::nullopt;
    // The 64-character cap bounds the work before NameKey; a longer name is a bad request, not
    // wrong credentials.
    if (!name || !password || name->size() > 64 || password->size() > exchange::MaxPasswordLength)
        return Refuse(s, Error::BadRequest, "name and password are needed");
    std::string key = exchange::NameKey(*name);
    // Lockouts are checked before any hashing, so a locked name or address costs no Argon2 time.
    if (auto wait = s.Users.LockedFor(key, request.Address))
        return Refuse(s, Error::LockedOut, "too many failed log-ins", *wait);
    auto account = s.Db.FindAccountByName(key);
    // An unknown name is verified against the decoy hash, so it takes as long as a known name with
    // a wrong password.
    auto verdict = s.Users.Verify(*password, account ? account->PasswordHash : s.Users.DecoyHash());
    if (verdict == HashOutcome::Busy) return Refuse(s, Error::Busy, "try again", 1);
    // An unknown name and a wrong password fail alike and count against both the name and the
    // address.
    if (!account || verdict != HashOutcome::Match) {
        s.Users.LoginFailed(key, request.Address);
        return Refuse(s, Error::BadCredentials, "wrong name or password");
    }
    // Suspension shows only after a correct password, and such a log-in does not clear the name's
    // failures.
    if (account->Suspended) return Refuse(s, Error::Suspended, "this account is suspended");
    s.Users.LoginSucceeded(key);
    return Answer(SessionJson(s.Users.StartSession(account->Id), *account));
}

Response RefreshSession(Service& s, const Request& request, const Params&) {
    auto body = ParseObject(request.Body);
    auto refresh = body ? Text(*body, field::Refresh) : std::nullopt;
    if (!refresh) return Refuse(s, Error::BadRequest, "refresh is needed");
    auto session = s.Users.Refresh(*refresh);
    // Refresh has already ended the old session, so an unknown, expired or reused refresh token
    // all end here.
    if (!session) return Refuse(s, Error::Unauthorized, "sign in again");
    auto account = s.Db.FindAccount(session->Account);
    if (!account) return Refuse(s, Error::Unauthorized, "sign in again");
    return Answer(SessionJson(*session, *account));
}

Response Logout(Service& s, const Request& request, const Params&) {
    // SessionOf checks the verifier and expiry, so an expired token cannot log out; only the
    // bearer's own session is deleted.
    auto id = s.Users.SessionId(Bearer(request));
    if (!id) return Refuse(s, Error::Unauthorized, "not signed in");
    s.Db.DeleteSession(*id);
    return Answer(json::object());
}

Response ChangePassword(Service& s, const Request& request, const Params&) {
    Response refusal;
    auto account = SignedIn(s, request, refusal);
    if (!account) return refusal;
    auto body = ParseObject(request.Body);
    auto old = body ? Text(*body, field::Password) : std::nullopt;
    auto fresh = body ? Text(*body, field::NewPassword) : std::nullopt;
    if (!old || !fresh) return Refuse(s, Error::BadRequest, "password and new_password are needed");
    if (fresh->size() < exchange::MinPasswordLength || fresh->size() > exchange::MaxPasswordLength)
        return Refuse(s, Error::BadPassword, "8 to 128 characters");
    // The old password is required even though the caller is signed in.
    auto verdict = s.Users.Verify(*old, account->PasswordHash);
    if (verdict == HashOutcome::Busy) return Refuse(s, Error::Busy, "try again", 1);
    if (verdict != HashOutcome::Match) return Refuse(s, Error::BadCredentials, "wrong password");
    std::string hash;
    if (s.Users.Hash(*fresh, hash) == HashOutcome::Busy) return Refuse(s, Error::Busy, "try again", 1);
    // Order matters. The new hash is saved and every session of the account is deleted, including
    // this request's. Only then is a session started, so the caller keeps exactly one fresh
    // session.
    s.Db.SetPassword(account->Id, hash);
    s.Db.DeleteSessionsOf(account->Id);
    return Answer(SessionJson(s.Users.StartSession(account->Id), *account));
}

Response DeleteAccount(Service& s, const Request& request, const Params&) {
    Response refusal;
    auto account = SignedIn(s, request, refusal);
    if (!account) return refusal;
    // Guest accounts have no usable password, their hash being "!", so their token alone deletes
    // them.
    if (!account->Guest) {
        auto body = ParseObject(request.Body);
        auto password = body ? Text(*body, field::Password) : std::nullopt;
        if (!password) return Refuse(s, Error::BadRequest, "password is needed");
        auto verdict = s.Users.Verify(*password, account->PasswordHash);
        if (verdict == HashOutcome::Busy) return Refuse(s, Error::Busy, "try again", 1);
        if (verdict != HashOutcome::Match) return Refuse(s, Error::BadCredentials, "wrong password");
    }
    s.Db.DeleteAccount(account->Id);
    // The account's rows are gone, so every cached table is dropped.
    s.Cache.DropAll();
    return Answer(json::object());
}

Response Guest(Service& s, const Request& request, const Params&) {
    auto body = ParseObject(request.Body);
    auto installation = body ? Text(*body, field::Installation) : std::nullopt;
    // The installation is 16 to 64 token characters and finds the same guest again on later calls.
    if (!installation || installation->size() < 16 || installation->size() > 64 || !exchange::ValidToken(*installation))
        return Refuse(s, Error::BadRequest, "installation: 16 to 64 letters and digits");
    auto guest = s.Db.FindGuest(*installation);
    if (!guest) {
        // Only creating a guest is throttled per address; a known installation gets a session
        // without spending a token.
        if (auto wait = s.Users.ThrottleGuest(request.Address))
            return Refuse(s, Error::RateLimited, "too many guests from this address", *wait);
        std::string name = "Guest." + RandomText(12);
        // "!" is not a crypto_pwhash string, so Verify answers NoMatch to every password and a
        // guest cannot log in by name.
        auto id = s.Db.CreateAccount(name, "!", true, *installation, std::nullopt);
        if (!id) return Refuse(s, Error::NameTaken, "try another installation");
        guest = Account{*id, name, "!", true, false};
    }
    if (guest->Suspended) return Refuse(s, Error::Suspended, "this account is suspended");
    return Answer(SessionJson(s.Users.StartSession(guest->Id), *guest));
}

Response StartRun(Service& s, const Request& request, const Params&) {
    Response refusal;
    auto account = SignedIn(s, request, refusal);
    if (!account) return refusal;
    auto body = ParseObject(request.Body);
    auto game = body ? Integer(*body, field::Game) : std::nullopt;
    auto difficulty = body ? Integer(*body, field::Difficulty) : std::nullopt;
    if (!game || !difficulty) return Refuse(s, Error::BadRequest, "game and difficulty are needed");
    // Bounds first, so the casts to int only see values in range.
    if (*game < 0 || *game > 1'000'000 || *difficulty < 0 || *difficulty > 1000 ||
        !s.Known.Find(static_cast<int>(*game), static_cast<int>(*difficulty)))
        return Refuse(s, Error::UnknownGame, "no such game or difficulty");
    // The id is 0 until CreateTicket returns the stored one; TicketText runs only afterwards,
    // since the MAC covers the id.
    Ticket t{0, account->Id, static_cast<int>(*game), static_cast<int>(*difficulty), s.Time.NowMs(), false};
    t.Id = s.Db.CreateTicket(t.Account, t.Game, t.Difficulty, t.IssuedMs);
    // The expiry shown is the one PostScoreInWrite enforces: issue time plus TicketSeconds, in
    // milliseconds.
    return Answer({{field::Ticket, s.Users.TicketText(t)},
                   {field::Issued, t.IssuedMs},
                   {field::Expires, t.IssuedMs + s.Limits.TicketSeconds * 1000}},
                  201);
}

namespace {

// Why a post is refused, with what the client is told.
struct PostRefusal {
    PostOutcome Outcome;
    Error Code;
    const char* Message;
};

constexpr PostRefusal PostRefusals[] = {
    {PostOutcome::TicketUsed, Error::TicketUsed, "the ticket already carried a score"},
    {PostOutcome::Unauthorized, Error::Unauthorized, "sign in first"},
    {PostOutcome::Suspended, Error::Suspended, "this account is suspended"},
    {PostOutcome::TicketInvalid, Error::TicketInvalid, "not a ticket of this server"},
    {PostOutcome::TicketForeign, Error::TicketForeign, "the ticket is for another account, game or difficulty"},
    {PostOutcome::TicketExpired, Error::TicketExpired, "the ticket is over a week old"},
    {PostOutcome::TooEarly, Error::TooEarly, "the game was shorter than possible"},
};

// Looks the outcome up in PostRefusals; an outcome not listed there, Stored and Replayed included,
// becomes an Internal refusal with no message.
Response RefusePost(Service& s, PostOutcome outcome) {
    for (const auto& r : PostRefusals)
        if (r.Outcome == outcome) return Refuse(s, r.Code, r.Message);
    return Refuse(s, Error::Internal, "");
}

// A post's body, checked as far as it can be without the account, the ticket or the store.
struct PostBody {
    PostRequest Post;
    std::optional<std::string> Ticket;
    const Game* G = nullptr;
    const Difficulty* D = nullptr;
};

struct BodyRefusal {
    Error Code;
    const char* Message;
};

// Checks run in a fixed order and the first failure is reported: presence, idempotency key, entry
// name, signs, number ranges, known game and difficulty, ceiling, then whether a ticketless post
// is allowed.
std::variant<PostBody, BodyRefusal> ReadPost(Service& s, const Request& request) {
    auto body = ParseObject(request.Body);
    if (!body) return BodyRefusal{Error::BadRequest, "not a JSON object"};
    auto game = Integer(*body, field::Game), difficulty = Integer(*body, field::Difficulty);
    auto score = Integer(*body, field::Score), played = Integer(*body, field::PlayedMs);
    auto name = Text(*body, field::Name), key = Text(*body, field::Key);
    auto ticketText = Text(*body, field::Ticket);
    // Tells a missing or null ticket, meaning an unverified post, from a ticket of the wrong type,
    // which is a bad request.
    bool ticketGiven = body->contains(field::Ticket) && !(*body)[field::Ticket].is_null();
    if (!game || !difficulty || !score || !played || !name || !key || (ticketGiven && !ticketText))
        return BodyRefusal{Error::BadRequest, "game, difficulty, score, played_ms, name and key are needed"};
    if (!exchange::ValidIdempotencyKey(*key)) return BodyRefusal{Error::BadRequest, "key: 8 to 64 letters and digits"};
    if (!exchange::ValidEntryName(*name)) return BodyRefusal{Error::BadName, "name: 1 to 24 characters"};
    if (*score < 0 || *played < 0) return BodyRefusal{Error::BadRequest, "score and played_ms are not negative"};
    if (*game < 0 || *game > 1'000'000 || *difficulty < 0 || *difficulty > 1000)
        return BodyRefusal{Error::UnknownGame, "no such game or difficulty"};
    PostBody out;
    out.G = s.Known.Find(static_cast<int>(*game));
    out.D = s.Known.Find(static_cast<int>(*game), static_cast<int>(*difficulty));
    if (!out.G || !out.D) return BodyRefusal{Error::UnknownGame, "no such game or difficulty"};
    // The ceiling is inclusive: a score equal to it passes.
    if (*score > out.D->Ceiling) return BodyRefusal{Error::OverCeiling, "the score is over this difficulty's ceiling"};
    if (!ticketText && !out.G->AllowUnverified)
        return BodyRefusal{Error::UnverifiedRefused, "this game takes scores from started runs only"};
    // Account stays 0 until the signed-in account is known; At is the server's time for now, and
    // Unverified is true exactly when no ticket came.
    out.Post = PostRequest{0, *key, std::nullopt, out.G->Number, out.D->Number, *score, *played, *name, s.Time.NowMs(), !ticketText,
                           BucketWidth(*out.D)};
    out.Ticket = ticketText;
    return out;
}

PostAnswer AnswerOf(const PostRequest& post) {
    // The lambda holds a reference to post, so it must run while that PostRequest lives. It builds
    // the answer from a row id, three ranks (all, week, today) and a time.
    return [&post](int64_t id, const int64_t ranks[3], int64_t at) {
        return Dump({{field::Id, id},
                     {field::Ranks, {{"all", ranks[0]}, {"week", ranks[1]}, {"today", ranks[2]}}},
                     {field::Unverified, post.Unverified},
                     {field::At, at}});
    };
}

Response Posted(Service& s, const Request& request, const PostBody& body, const PostResult& result,
                std::optional<PostedTo>& stored) {
    // A replayed key answers 200 with the stored answer and sets no PostedTo, so nothing is
    // counted or uncached twice; a new post answers 201.
    if (result.Outcome != PostOutcome::Stored && result.Outcome != PostOutcome::Replayed) return RefusePost(s, result.Outcome);
    Response r;
    r.Status = 200;
    r.Body = result.Answer;
    if (result.Outcome == PostOutcome::Stored) {
        stored = PostedTo{body.G->Number, body.D->Number};
        r.Status = 201;
        // Only with test faults on, a stored post, and a request whose fault is drop-after-commit,
        // is the response marked Drop.
        r.Drop = s.TestFaults && request.Fault == "drop-after-commit";
    }
    return r;
}

}  // namespace

Response PostScoreInWrite(Service& s, const Request& request, std::optional<PostedTo>& stored) {
    Response refusal;
    auto account = SignedIn(s, request, refusal);
    if (!account) return refusal;
    auto read = ReadPost(s, request);
    if (auto* bad = std::get_if<BodyRefusal>(&read)) return Refuse(s, bad->Code, bad->Message);
    auto& body = std::get<PostBody>(read);
    PostRequest& post = body.Post;
    post.Account = account->Id;
    // Ticket checks in order: signature, owner and table, age, then play time. Example: issued
    // 4000 ms ago with MinPlayMs 5000 gives TooEarly.
    if (body.Ticket) {
        int64_t now = post.At;
        auto ticket = s.Users.CheckTicket(*body.Ticket);
        if (!ticket) return RefusePost(s, PostOutcome::TicketInvalid);
        if (ticket->Account != account->Id || ticket->Game != post.Game || ticket->Difficulty != post.Difficulty)
            return RefusePost(s, PostOutcome::TicketForeign);
        if (now - ticket->IssuedMs > s.Limits.TicketSeconds * 1000) return RefusePost(s, PostOutcome::TicketExpired);
        if (now - ticket->IssuedMs < body.D->MinPlayMs) return RefusePost(s, PostOutcome::TooEarly);
        post.TicketId = ticket->Id;
        // From here on, the post is dated at the ticket's issue time, not at its arrival.
        post.At = ticket->IssuedMs;
    }
    return Posted(s, request, body, s.Db.Post(post, AnswerOf(post)), stored);
}

// A store that checks the session and the ticket itself does it all in one round trip; a body
// refused before either is looked at goes the long way, whose refusals come in the same order.
// Otherwise the session, the ticket and the post in one write: on SQLite the session and the
// ticket are then read on the writer's connection, whose pages stay cached, instead of a
// reader's, whose cache every commit empties.
Response PostScore(Service& s, const Request& request, const Params&) {
    Response r;
    std::optional<PostedTo> stored;
    auto read = ReadPost(s, request);
    if (auto* body = std::get_if<PostBody>(&read)) {
        PostCheck check;
        // A token of the wrong shape is refused as Unauthorized here, without a store call.
        if (!s.Users.PostCheckFor(Bearer(request), body->Ticket, check)) return RefusePost(s, PostOutcome::Unauthorized);
        check.MinPlayMs = body->D->MinPlayMs;
        check.KeptTopRows = s.Limits.CachedTopRows;
        // No result means the store does not check posts itself, and the request goes the long way
        // below.
        if (auto result = s.Db.PostChecked(check, body->Post, AnswerOf(body->Post))) {
            r = Posted(s, request, *body, *result, stored);
            if (stored) PostCommitted(s, *stored);
            return r;
        }
    }
    // PostScoreInWrite runs inside the store's single write, and PostCommitted only after
    // InOneWrite has returned.
    s.Db.InOneWrite([&] { r = PostScoreInWrite(s, request, stored); });
    if (stored) PostCommitted(s, *stored);
    return r;
}

// Only now: a table read between the drop and the commit would keep the table without the post.
void PostCommitted(Service& s, const PostedTo& stored) {
    s.Counters.Post();
    s.Cache.Drop(stored.Game, stored.Difficulty);
}

namespace {

// A top page's table, rows and cursor from the request.
struct TopPage {
    TableKey Table;
    int64_t Limit = 0;
    std::optional<Cursor> After;
};

// Why a top page cannot be answered; refused by the caller, since only a worker counts refusals.
struct TopRefusal {
    Error Code;
    const char* Message;
};

std::variant<TopPage, TopRefusal> ParseTopPage(Service& s, const Request& request, const Params& p) {
    auto table = TableOf(s, p, s.Time.NowMs());
    if (!table) return TopRefusal{Error::UnknownGame, "no such game, difficulty or period"};
    std::string limitText = QueryValue(request.Query, "limit"), afterText = QueryValue(request.Query, "after");
    // An absent limit takes DefaultPageRows; a given one must lie between 1 and MaxPageRows.
    auto limit = limitText.empty() ? std::optional<int64_t>(s.Limits.DefaultPageRows) : ParseInt(limitText);
    if (!limit || *limit < 1 || *limit > s.Limits.MaxPageRows) return TopRefusal{Error::BadRequest, "limit: 1 to 100"};
    std::optional<Cursor> after;
    // after is parsed only when given, and an unreadable cursor is a bad request rather than a
    // first page.
    if (!afterText.empty() && !(after = ParseCursor(afterText))) return TopRefusal{Error::BadRequest, "after: a cursor from next"};
    return TopPage{*table, *limit, after};
}

// Only the anonymous first page of the cached length is kept.
std::optional<TableCache::Key> CacheKey(Service& s, const TopPage& page) {
    if (page.After || page.Limit != s.Limits.CachedTopRows) return std::nullopt;
    return TableCache::Key{page.Table.Game, page.Table.Difficulty, static_cast<int>(page.Table.Period), page.Table.PeriodNo};
}

}  // namespace

// Answers from the cache without counting anything. A refused or uncached request returns false
// and falls to TableTop, which counts the refusal.
bool CachedTableTop(Service& s, const Request& request, const Params& p, std::string& body) {
    auto parsed = ParseTopPage(s, request, p);
    auto* page = std::get_if<TopPage>(&parsed);
    auto key = page ? CacheKey(s, *page) : std::nullopt;
    return key && s.Cache.Find(*key, body);
}

Response TableTop(Service& s, const Request& request, const Params& p) {
    auto parsed = ParseTopPage(s, request, p);
    if (auto* refusal = std::get_if<TopRefusal>(&parsed)) return Refuse(s, refusal->Code, refusal->Message);
    const auto& page = std::get<TopPage>(parsed);
    auto key = CacheKey(s, page);
    Response r;
    if (key && s.Cache.Find(*key, r.Body)) return r;
    auto rows = s.Db.Top(page.Table, page.After, static_cast<int>(page.Limit));
    json list = json::array();
    for (const auto& row : rows) list.push_back(RowJson(row));
    json answer = {{field::Rows, list}, {field::Next, nullptr}};
    // A cursor is given whenever the page is full, e.g. 20 rows for a limit of 20, even if no row
    // follows; a short page ends the list.
    if (static_cast<int64_t>(rows.size()) == page.Limit) answer[field::Next] = CursorText(rows.back());
    r.Body = Dump(answer);
    // Only the cacheable first page is kept, under a key that PostCommitted's drop by game and
    // difficulty reaches.
    if (key) s.Cache.Keep(*key, r.Body);
    return r;
}

Response TableAround(Service& s, const Request& request, const Params& p) {
    auto table = TableOf(s, p, s.Time.NowMs());
    auto account = ParseInt(p[3]);
    if (!table || !account) return Refuse(s, Error::UnknownGame, "no such game, difficulty, period or account");
    std::string nText = QueryValue(request.Query, "rows");
    // rows defaults to 5 and may be 0, which returns the account's best row alone.
    auto n = nText.empty() ? std::optional<int64_t>(5) : ParseInt(nText);
    if (!n || *n < 0 || *n > s.Limits.MaxAroundRows) return Refuse(s, Error::BadRequest, "rows: 0 to 10");
    auto around = s.Db.Around(*table, *account, static_cast<int>(*n));
    // An account without a row in the table gets a null best and two empty lists, not a refusal.
    if (!around.Best) return Answer({{field::Best, nullptr}, {"above", json::array()}, {"below", json::array()}});
    json above = json::array(), below = json::array();
    for (const auto& row : around.Above) above.push_back(RowJson(row));
    for (const auto& row : around.Below) below.push_back(RowJson(row));
    return Answer({{field::Best, RowJson(*around.Best)}, {"above", above}, {"below", below}});
}

Response PlayerHistory(Service& s, const Request& request, const Params& p) {
    auto id = ParseInt(p[0]);
    auto account = id ? s.Db.FindAccount(*id) : std::nullopt;
    if (!account) return Refuse(s, Error::NotFound, "no such account");
    std::string limitText = QueryValue(request.Query, "limit");
    auto limit = limitText.empty() ? std::optional<int64_t>(s.Limits.DefaultPageRows) : ParseInt(limitText);
    if (!limit || *limit < 1 || *limit > s.Limits.MaxPageRows) return Refuse(s, Error::BadRequest, "limit: 1 to 100");
    json rows = json::array();
    for (const auto& row : s.Db.History(account->Id, static_cast<int>(*limit))) {
        json r = RowJson(row);
        // History spans many tables, so the rank is removed and each row names its game and
        // difficulty instead.
        r.erase(field::Rank);
        r[field::Game] = row.Game;
        r[field::Difficulty] = row.Difficulty;
        rows.push_back(r);
    }
    return Answer({{field::Account, {{field::Id, account->Id}, {field::Name, account->Name}}}, {field::Rows, rows}});
}

Response AdvanceClock(Service& s, const Request& request, const Params&) {
    auto body = ParseObject(request.Body);
    auto seconds = body ? Integer(*body, "advance_s") : std::nullopt;
    // Only a non-negative count of seconds is taken, so the clock only moves forward; Advance gets
    // it in milliseconds.
    if (!seconds || *seconds < 0) return Refuse(s, Error::BadRequest, "advance_s is needed");
    s.Time.Advance(*seconds * 1000);
    return Answer({{"now_ms", s.Time.NowMs()}});
}

}  // namespace fw::server
