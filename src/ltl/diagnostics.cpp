// The formula text as the lexer reads it, and the one report of every
// error: the message, the token seen, the formula and a caret under the
// read position.
#include <cstdio>

#include "front_end.hpp"

namespace kestro {

// The formula as -f gives it: tabs, newlines and quotes count as blanks.
void FrontEnd::load_formula(std::string_view text) {
  if (text.size() > FORMULA_MAX) {
    if (error_data) {
      *error_data = {ErrorKind::formula_too_long, "formula too long", "", FORMULA_MAX};
      tl_errs++;
    } else {
      put_std("kestro: formula too long\n");
    }
    alldone(1);
  }
  uform.assign(text);
  for (char& c : uform)
    if (c == '\t' || c == '\n' || c == '"') c = ' ';
  hasuform = static_cast<int>(uform.size());
}

// A NUL byte cannot end the text here: the formula is a counted view.
int FrontEnd::tl_Getchar() {
  if (cnt < hasuform) {
    char c = uform[cnt++];
    if (c == '\0') return TOK_NUL;
    return static_cast<signed char>(c);
  }
  cnt++;
  return -1;
}

void FrontEnd::tl_UnGetchar() {
  if (cnt > 0) cnt--;
}

void FrontEnd::put_uform() { put(uform); }

// The readable text of a token code.
std::string FrontEnd::token_text(int code) {
  switch (code) {
    case TOK_END: return "end of formula";
    case TOK_ALWAYS: return "[]";
    case TOK_AND: return "&&";
    case TOK_EQUIV: return "<->";
    case TOK_EVENTUALLY: return "<>";
    case TOK_FALSE: return "false";
    case TOK_IMPLIES: return "->";
    case TOK_NOT: return "!";
    case TOK_OR: return "||";
    case TOK_PREDICATE: return "predicate";
    case TOK_TRUE: return "true";
    case TOK_UNTIL: return "U";
    case TOK_RELEASE: return "V";
    case TOK_NEXT: return "X";
    case TOK_NUL: return std::string(1, '\0');
    default: return std::string(1, static_cast<char>(code));
  }
}

void FrontEnd::tl_explain(int code) { put_std(token_text(code)); }

// The message, with the argument put in place of its "%s" when one is
// given; messages are never used as printf formats.
std::string FrontEnd::message_text(std::string_view message, const char* argument) {
  std::size_t at = argument ? message.find("%s") : std::string_view::npos;
  if (at == std::string_view::npos) return std::string(message);
  std::string text(message.substr(0, at));
  text += argument;
  text += message.substr(at + 2);
  return text;
}

void FrontEnd::put_message(std::string_view message, const char* argument) {
  put_std(message_text(message, argument));
}

// The one report of every error: message, the token seen, the formula and a
// caret under the read position.  The data call takes the same pieces as an
// Error instead: the caret stands one column after the read position (nine
// dashes against the eight characters of "kestro: ").
void FrontEnd::report_error(std::string_view message, const char* argument) {
  bool token_seen = tl_yychar != -1 && tl_yychar != 0;
  if (error_data) {
    *error_data = {error_kind, message_text(message, argument), token_seen ? token_text(tl_yychar) : "",
                   static_cast<std::size_t>(cnt) + 1};
    tl_errs++;
    return;
  }
  put_std("kestro: ");
  put_message(message, argument);
  if (token_seen) {
    put_std(", saw '");
    tl_explain(tl_yychar);
    put_std("'");
  }
  put_std("\nkestro: ");
  put_std(uform);
  put_std("\n---------");
  for (int i = 0; i < cnt; i++) put_std("-");
  put_std("^\n");
  if (std_out.file) std::fflush(std_out.file);
  tl_errs++;
}

void FrontEnd::tl_yyerror(std::string_view message) {
  error_kind = ErrorKind::syntax;
  fatal(message, nullptr);
}

}  // namespace kestro
