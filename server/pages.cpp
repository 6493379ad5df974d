// The public pages: the games, each table with paging, a player's page with a chart of their
// scores drawn by the server as SVG. Plain HTML with no script, readable on a phone.
#include <algorithm>
#include <charconv>

#include "server/service.h"

namespace fw::server {
namespace {

// Escapes the five characters that matter in HTML text and quoted attributes; every other byte,
// non-ASCII ones included, passes unchanged.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The title is escaped in both places it appears, but content goes in as it is, so callers escape
// what they insert. The policy allows no script at all, inline styles only and images from this
// site.
Response Page(const std::string& title, const std::string& content) {
    Response r;
    r.ContentType = "text/html; charset=utf-8";
    r.Headers.push_back({"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'"});
    r.Body = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<title>" + Escape(title) + "</title><style>"
             "body{font-family:sans-serif;margin:0 auto;max-width:40em;padding:0.5em;background:#101020;color:#eee}"
             "a{color:#8cf}table{border-collapse:collapse;width:100%}td,th{padding:0.3em;text-align:left;"
             "border-bottom:1px solid #334}.n{text-align:right}.d,.n{white-space:nowrap}"
             "nav{margin:0.6em 0;line-height:1.8}nav a{margin-right:0.8em;display:inline-block}"
             "nav a[aria-current]{color:#eee;font-weight:bold;text-decoration:none}"
             ".u{color:#fc6;font-size:0.8em}svg{width:100%;height:auto;background:#181830}"
             "</style></head><body><h1>" + Escape(title) + "</h1>\n" + content + "\n</body></html>\n";
    return r;
}

// Converts milliseconds since 1970 to a UTC date, YYYY-MM-DD. For 0: days becomes 719468, era 4,
// doe 135080, yoe 369, doy 306 and mp 10. That gives d 1, m 1 and y 369 + 1600 + 1 = 1970, so
// 1970-01-01.
std::string Date(int64_t ms) {
    int64_t days = ms / 86400000;
    // Days to a civil date (proleptic Gregorian), from 1970-01-01.
    days += 719468;
    // 146097 days make one 400-year era, and doe is the day within it.
    int64_t era = days / 146097, doe = days - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    // The year counts from March, so a date in January or February belongs to the next civil year.
    int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9, y = yoe + era * 400 + (m <= 2);
    // 48 bytes hold three int64 values with their dashes.
    char out[48];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return out;
}

// Game 2, difficulty 1 and "week" give /tables/2/1/week.
std::string TablePath(int game, int difficulty, std::string_view period) {
    return "/tables/" + std::to_string(game) + "/" + std::to_string(difficulty) + "/" + std::string(period);
}

// What a reader sees for each of exchange::PeriodNames.
constexpr std::string_view PeriodLabels[] = {"all time", "this week", "today"};

// The href goes in unescaped, so it must be a path like those TablePath builds from numbers and
// period names; only the text is escaped.
std::string Link(const std::string& href, std::string_view text, bool current) {
    return "<a href=\"" + href + "\"" + (current ? " aria-current=\"page\"" : "") + ">" + Escape(std::string(text)) + "</a>";
}

}  // namespace

// Lists every known game with a link for each difficulty and period.
Response PageIndex(Service& s, const Request&, const Params&) {
    std::string html;
    for (const auto& g : s.Known.List) {
        html += "<h2>" + Escape(g.Name) + "</h2><ul>";
        for (const auto& d : g.Difficulties) {
            html += "<li>" + Escape(d.Name) + ": ";
            // PeriodLabels and exchange::PeriodNames are indexed together, so their orders must
            // match.
            for (std::size_t i = 0; i < std::size(PeriodLabels); ++i)
                html += Link(TablePath(g.Number, d.Number, exchange::PeriodNames[i]), PeriodLabels[i], false) + " ";
            html += "</li>";
        }
        html += "</ul>";
    }
    return Page("Score tables", html);
}

Response PageTable(Service& s, const Request& request, const Params& p) {
    // Resolves the route's parameters to a table at the current time; when none matches, a Not
    // found page is returned.
    auto table = TableOf(s, p, s.Time.NowMs());
    if (!table) return Page("Not found", "<p>No such table. <a href=\"/\">All tables</a></p>");
    const Game* g = s.Known.Find(table->Game);
    const Difficulty* d = s.Known.Find(table->Game, table->Difficulty);
    std::optional<Cursor> after;
    // The cursor is the last shown row's score, at and id joined by dots, e.g.
    // after=5000.1700000000000.42. Unless all three numbers read, the first page is shown.
    if (auto q = request.Query.find("after="); q != std::string::npos) {
        Cursor c;
        std::string text = request.Query.substr(q + 6);
        if (std::sscanf(text.c_str(), "%lld.%lld.%lld", reinterpret_cast<long long*>(&c.Score),
                        reinterpret_cast<long long*>(&c.At), reinterpret_cast<long long*>(&c.Id)) == 3)
            after = c;
    }
    // The page holds DefaultPageRows rows, and a full page is taken as a sign that more may
    // follow.
    int limit = s.Limits.DefaultPageRows;
    auto rows = s.Db.Top(*table, after, limit);
    // Every difficulty of the game in this period, and every period of this difficulty, the shown one marked.
    std::string html = "<nav><a href=\"/\">All tables</a><br>";
    std::string_view periodLabel;
    // Difficulty links keep the shown period, p[2], and mark the shown difficulty.
    for (const auto& other : g->Difficulties)
        html += Link(TablePath(g->Number, other.Number, p[2]), other.Name, other.Number == d->Number);
    html += "<br>";
    for (std::size_t i = 0; i < std::size(PeriodLabels); ++i) {
        bool shown = p[2] == exchange::PeriodNames[i];
        // The label of the shown period also goes into the page's title.
        if (shown) periodLabel = PeriodLabels[i];
        html += Link(TablePath(table->Game, table->Difficulty, exchange::PeriodNames[i]), PeriodLabels[i], shown);
    }
    html += "</nav><table><tr><th class=n>#</th><th>Name</th><th class=n>Score</th><th>Date</th></tr>";
    // Each row's name is escaped and links to its account's player page.
    for (const auto& r : rows) {
        html += "<tr><td class=n>" + std::to_string(r.Rank) + "</td><td><a href=\"/players/" + std::to_string(r.Account) +
                "\">" + Escape(r.Name) + "</a>" + (r.Unverified ? " <span class=u>unverified</span>" : "") +
                "</td><td class=n>" + std::to_string(r.Score) + "</td><td class=d>" + Date(r.At) + "</td></tr>";
    }
    html += "</table>";
    if (rows.empty()) html += "<p>No scores yet.</p>";
    std::string here = TablePath(table->Game, table->Difficulty, p[2]);
    std::string pages;
    // Offered only when this is not the first page.
    if (after) pages += "<a href=\"" + here + "\">First page</a>";
    // Offered whenever the page is full, so when the rows end exactly at a page's end the next
    // page shows none.
    if (static_cast<int>(rows.size()) == limit) {
        const auto& last = rows.back();
        pages += "<a href=\"" + here + "?after=" + std::to_string(last.Score) + "." + std::to_string(last.At) + "." +
                 std::to_string(last.Id) + "\">Next page</a>";
    }
    if (!pages.empty()) html += "<nav>" + pages + "</nav>";
    return Page(g->Name + ": " + d->Name + ", " + std::string(periodLabel), html);
}

// The whole parameter must read as one decimal number; anything else, or an unknown account, gives
// a Not found page.
Response PagePlayer(Service& s, const Request&, const Params& p) {
    int64_t id = 0;
    auto [end, ec] = std::from_chars(p[0].data(), p[0].data() + p[0].size(), id);
    auto account = ec == std::errc() && end == p[0].data() + p[0].size() ? s.Db.FindAccount(id) : std::nullopt;
    if (!account) return Page("Not found", "<p>No such player. <a href=\"/\">All tables</a></p>");
    // Up to 100 of the player's latest visible scores.
    auto rows = s.Db.History(account->Id, 100);
    std::string html = "<nav><a href=\"/\">All tables</a></nav>";
    if (!rows.empty()) {
        // Scores over time, oldest on the left; the chart scales to the best score.
        std::reverse(rows.begin(), rows.end());
        // Starting at 1 keeps the divisor nonzero when every score is 0.
        int64_t best = 1;
        for (const auto& r : rows) best = std::max(best, r.Score);
        const int w = 600, h = 200;
        std::string points;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // x spreads from 10 to 590, so three rows sit at 10, 300 and 590; a single row sits at
            // 300.
            int x = rows.size() == 1 ? w / 2 : static_cast<int>(10 + i * (w - 20) / (rows.size() - 1));
            // y runs from 190 for a score of 0 up to 10 for the best, so half the best lands at
            // 100.
            int y = static_cast<int>(h - 10 - rows[i].Score * (h - 20) / best);
            points += std::to_string(x) + "," + std::to_string(y) + " ";
        }
        html += "<svg viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
                "\" role=\"img\" aria-label=\"Scores over time\"><polyline fill=\"none\" stroke=\"#8cf\" stroke-width=\"2\" "
                "points=\"" + points + "\"/><text x=\"12\" y=\"26\" fill=\"#eee\" font-size=\"22\">best " +
                std::to_string(best) + "</text></svg>";
        // Reversed back after the chart, so the table below lists newest first.
        std::reverse(rows.begin(), rows.end());
    }
    html += "<table><tr><th>Game</th><th>Name</th><th class=n>Score</th><th>Date</th></tr>";
    for (const auto& r : rows) {
        const Game* g = s.Known.Find(r.Game);
        const Difficulty* d = s.Known.Find(r.Game, r.Difficulty);
        // Links the game's all-time table; a game or difficulty no longer known shows only the
        // game's number.
        std::string label = g && d ? Link(TablePath(r.Game, r.Difficulty, "all"), g->Name, false) + "<br>" + Escape(d->Name)
                                   : std::to_string(r.Game);
        html += "<tr><td>" + label + "</td><td>" + Escape(r.Name) + (r.Unverified ? " <span class=u>unverified</span>" : "") +
                "</td><td class=n>" + std::to_string(r.Score) + "</td><td class=d>" + Date(r.At) + "</td></tr>";
    }
    html += "</table>";
    return Page(account->Name, html);
}

}  // namespace fw::server
