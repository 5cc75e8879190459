// The formula text as the lexer reads it, and the one report of every
// error: the message, the token seen, the formula and a caret under the
// read position.
#include <cstdio>

#include "front_end.hpp"

namespace kestro {

// The formula as -f gives it: tabs, newlines and quotes count as blanks.
void FrontEnd::load_formula(std::string_view text) {
  if (text.size() > FORMULA_MAX) {
    put_std("kestro: formula too long\n");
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

void FrontEnd::tl_explain(int code) {
  switch (code) {
    case TOK_END: put_std("end of formula"); break;
    case TOK_ALWAYS: put_std("[]"); break;
    case TOK_AND: put_std("&&"); break;
    case TOK_EQUIV: put_std("<->"); break;
    case TOK_EVENTUALLY: put_std("<>"); break;
    case TOK_FALSE: put_std("false"); break;
    case TOK_IMPLIES: put_std("->"); break;
    case TOK_NOT: put_std("!"); break;
    case TOK_OR: put_std("||"); break;
    case TOK_PREDICATE: put_std("predicate"); break;
    case TOK_TRUE: put_std("true"); break;
    case TOK_UNTIL: put_std("U"); break;
    case TOK_RELEASE: put_std("V"); break;
    case TOK_NEXT: put_std("X"); break;
    case TOK_NUL: put_std(std::string_view("\0", 1)); break;
    default: {
      char c = static_cast<char>(code);
      put_std(std::string_view(&c, 1));
      break;
    }
  }
}

// Writes the message, with the argument put in place of its "%s" when one is
// given; messages are never used as printf formats.
void FrontEnd::put_message(std::string_view message, const char* argument) {
  std::size_t at = argument ? message.find("%s") : std::string_view::npos;
  if (at == std::string_view::npos) {
    put_std(message);
    return;
  }
  put_std(message.substr(0, at));
  put_std(argument);
  put_std(message.substr(at + 2));
}

// The one report of every error: message, the token seen, the formula and a
// caret under the read position.
void FrontEnd::report_error(std::string_view message, const char* argument) {
  put_std("kestro: ");
  put_message(message, argument);
  if (tl_yychar != -1 && tl_yychar != 0) {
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

void FrontEnd::tl_yyerror(std::string_view message) { fatal(message, nullptr); }

}  // namespace kestro
