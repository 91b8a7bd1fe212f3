#include "platform/http_head.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace k21::platform {

namespace {

// A few blank lines before a request are tolerated (left from a previous one).
constexpr std::size_t kMaxBlankLines = 4;

bool isTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A comma-separated list (Connection, Upgrade) holds `word`.
bool listHas(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (equalsNoCase(trim(list.substr(0, comma)), word)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// "host", "host:port", "[v6]" or "[v6]:port"; the port is -1 when absent,
// false when the text is none of these.
bool splitHostPort(std::string_view text, std::string& host, int& port) {
  port = -1;
  std::string_view h = text;
  std::string_view p;
  if (!h.empty() && h.front() == '[') {
    const std::size_t close = h.find(']');
    if (close == std::string_view::npos) return false;
    p = h.substr(close + 1);
    h = h.substr(0, close + 1);
    if (!p.empty() && p.front() != ':') return false;
  } else {
    const std::size_t colon = h.find(':');
    if (colon != std::string_view::npos) {
      p = h.substr(colon);
      h = h.substr(0, colon);
    }
  }
  if (h.empty()) return false;
  for (char c : h) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7f || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return false;
  }
  if (!p.empty()) {
    p.remove_prefix(1);  // ':'
    if (p.empty() || p.size() > 5) return false;
    int v = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > 65535) return false;
    port = v;
  }
  host = lower(h);
  return true;
}

}  // namespace

const std::string* HttpHead::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return &v;
  return nullptr;
}

std::size_t HttpHead::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [name](const auto& f) { return f.first == name; }));
}

void HttpHeadReader::reset() {
  state_ = State::Reading;
  line_.clear();
  sawRequestLine_ = false;
  taken_ = 0;
  blankLines_ = 0;
  status_ = 0;
  why_.clear();
  head_ = HttpHead{};
}

bool HttpHeadReader::fail(int status, std::string why) {
  state_ = State::Failed;
  status_ = status;
  why_ = std::move(why);
  line_.clear();
  line_.shrink_to_fit();
  return false;
}

std::size_t HttpHeadReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  while (state_ == State::Reading && used < bytes.size()) {
    const std::string_view rest = bytes.substr(used);
    const std::size_t nl = rest.find('\n');
    const std::string_view part = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl);
    const std::size_t ending = nl == std::string_view::npos ? 0 : 1;
    // Where in these bytes the request first goes wrong, if it does: a byte
    // over the line's limit (its CR aside), a byte over the head's, a
    // control byte, or a CR that ends no line. The first of them in the
    // stream decides, so the answer is the same however the bytes are cut
    // into pieces, and it is given without waiting for the line to end.
    constexpr std::size_t kNone = std::string_view::npos;
    const std::size_t lineRoom = limits_.maxLine + 1 - line_.size();
    const std::size_t overLine = part.size() > lineRoom ? lineRoom : kNone;
    const std::size_t headRoom = limits_.maxHead - taken_;
    const std::size_t overHead = part.size() + ending > headRoom ? headRoom : kNone;
    std::size_t control = kNone;
    if (!line_.empty() && line_.back() == '\r' && !part.empty()) control = 0;
    for (std::size_t i = 0; i < part.size() && control == kNone; ++i) {
      const auto u = static_cast<unsigned char>(part[i]);
      if ((u < 0x20 && u != '\t' && u != '\r') || u == 0x7f || (u == '\r' && i + 1 < part.size())) control = i;
    }
    const std::size_t first = std::min({overLine, overHead, control});
    if (first != kNone) {
      used += first + 1;
      taken_ += first + 1;
      if (first == overLine)
        fail(sawRequestLine_ ? 431 : 414, sawRequestLine_ ? "a header line is too long" : "the request line is too long");
      else if (first == overHead)
        fail(431, "the request's headers are too large");
      else
        fail(400, "a control character in the request");
      return used;
    }
    line_.append(part);
    used += part.size();
    taken_ += part.size();
    if (nl == std::string_view::npos) break;  // the line goes on in the next bytes
    ++used;
    ++taken_;
    std::string text;
    text.swap(line_);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > limits_.maxLine) {
      fail(sawRequestLine_ ? 431 : 414, sawRequestLine_ ? "a header line is too long" : "the request line is too long");
      break;
    }
    if (!line(text)) break;
  }
  return used;
}

bool HttpHeadReader::line(std::string_view text) {
  if (!sawRequestLine_) {
    if (text.empty()) {
      if (++blankLines_ > kMaxBlankLines) return fail(400, "no request line");
      return true;
    }
    sawRequestLine_ = true;
    return requestLine(text);
  }
  if (text.empty()) {
    state_ = State::Done;
    return false;
  }
  return fieldLine(text);
}

bool HttpHeadReader::requestLine(std::string_view text) {
  const std::size_t sp1 = text.find(' ');
  if (sp1 == std::string_view::npos) return fail(400, "not an HTTP request");
  const std::size_t sp2 = text.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || text.find(' ', sp2 + 1) != std::string_view::npos)
    return fail(400, "not an HTTP request");
  const std::string_view method = text.substr(0, sp1);
  const std::string_view target = text.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = text.substr(sp2 + 1);
  if (!isToken(method)) return fail(400, "not an HTTP method");
  if (target.empty() || target.front() != '/' ||
      std::any_of(target.begin(), target.end(), [](char c) { return c == '\t' || c == ' '; }))
    return fail(400, "the request's target is not a path");
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
      version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9')
    return fail(400, "not an HTTP version");
  if (version[5] != '1' || (version[7] != '0' && version[7] != '1'))
    return fail(505, "only HTTP/1.0 and HTTP/1.1 are spoken");
  head_.method = std::string(method);
  head_.target = std::string(target);
  head_.minorVersion = version[7] - '0';
  return true;
}

bool HttpHeadReader::fieldLine(std::string_view text) {
  if (text.front() == ' ' || text.front() == '\t') return fail(400, "a header line folded onto the next");
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return fail(400, "a header line without a colon");
  const std::string_view name = text.substr(0, colon);
  // A blank before the colon is how one request is hidden in another.
  if (!isToken(name)) return fail(400, "a header's name is not a token");
  if (head_.fields.size() >= limits_.maxFields) return fail(431, "too many header lines");
  head_.fields.emplace_back(lower(name), std::string(trim(text.substr(colon + 1))));
  return true;
}

bool sameOrigin(std::string_view origin, std::string_view host) {
  int defaultPort = 0;
  std::string_view rest;
  if (origin.substr(0, 7) == "http://") {
    defaultPort = 80;
    rest = origin.substr(7);
  } else if (origin.substr(0, 8) == "https://") {
    defaultPort = 443;
    rest = origin.substr(8);
  } else {
    return false;  // "null", another scheme, or not an origin at all
  }
  std::string originHost, hostHost;
  int originPort = 0, hostPort = 0;
  if (!splitHostPort(rest, originHost, originPort) || !splitHostPort(host, hostHost, hostPort)) return false;
  if (originPort < 0) originPort = defaultPort;
  // A Host without a port names the default port of the scheme the page was
  // loaded over (a proxy in front may have spoken https to the browser).
  if (hostPort < 0) hostPort = defaultPort;
  return originHost == hostHost && originPort == hostPort;
}

HttpVerdict judge(const HttpHead& head) {
  auto refuse = [](int status, std::string why) {
    return HttpVerdict{HttpVerdict::Kind::Refuse, status, std::move(why)};
  };
  // How the request is framed comes first: a request that could be read as
  // two by something in between is refused whatever it asks.
  if (head.count("transfer-encoding") > 0) return refuse(400, "a request with a body is not read here");
  if (head.count("content-length") > 1) return refuse(400, "more than one Content-Length");
  if (const std::string* length = head.field("content-length")) {
    if (length->empty() || length->find_first_not_of("0123456789") != std::string::npos)
      return refuse(400, "Content-Length is not a number");
    if (length->find_first_not_of('0') != std::string::npos && head.method == "GET")
      return refuse(400, "a GET carries no body");
  }
  const std::string* host = head.field("host");
  if (head.count("host") > 1) return refuse(400, "more than one Host");
  if (head.minorVersion >= 1 && (!host || host->empty())) return refuse(400, "no Host");
  std::string_view path = head.target;
  path = path.substr(0, path.find_first_of("?#"));
  const bool page = path == "/";
  const bool feed = path == "/feed";
  if (!page && !feed) return refuse(404, "no such page");
  if (head.method != "GET") return refuse(405, "the board's page is only read");
  if (page) return HttpVerdict{HttpVerdict::Kind::Page, 200, {}};
  const std::string* upgrade = head.field("upgrade");
  const std::string* connection = head.field("connection");
  if (!upgrade || !listHas(*upgrade, "websocket") || !connection || !listHas(*connection, "upgrade"))
    return refuse(404, "the feed is a WebSocket");
  // A browser names the page that opens the feed; only the server's own
  // page may (a page of another site must not read the board through the
  // viewer's browser). A client that is no browser sends no Origin.
  if (const std::string* origin = head.field("origin")) {
    if (head.count("origin") > 1 || !host || !sameOrigin(*origin, *host))
      return refuse(403, "the feed is for the board's own page");
  }
  return HttpVerdict{HttpVerdict::Kind::Feed, 101, {}};
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

}  // namespace k21::platform
