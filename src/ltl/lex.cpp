// The lexer over the formula input buffer, and the symbol table that interns
// predicate names and the canonical texts of subformulas.
#include <cstring>

#include "front_end.hpp"

namespace kestro {

namespace {

bool is_lower(int c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// Makes the value node of a token; predicates carry their interned name.
int FrontEnd::token(int code) {
  tl_yylval = tl_nn(code, nullptr, nullptr);
  return code;
}

// The second character of a two-character operator must be `want`;
// otherwise it is pushed back and named in the report.
int FrontEnd::follow(int want, int code) {
  int c = tl_Getchar();
  if (c == want) return token(code);
  tl_UnGetchar();
  tl_yychar = c;
  tl_yyerror(std::string("expected '") + static_cast<char>(want) + "'");
}

int FrontEnd::name_token(int first) {
  yytext.assign(1, static_cast<char>(first));
  int c;
  while (isalnum_(c = tl_Getchar())) yytext += static_cast<char>(c);
  tl_UnGetchar();
  if (yytext == "true") return token(TOK_TRUE);
  if (yytext == "false") return token(TOK_FALSE);
  int code = token(TOK_PREDICATE);
  tl_yylval->sym = tl_lookup(yytext);
  return code;
}

int FrontEnd::angle_token() {
  int c = tl_Getchar();
  if (c == '>') return token(TOK_EVENTUALLY);
  if (c == '-') {
    c = tl_Getchar();
    if (c == '>') return token(TOK_EQUIV);
    tl_UnGetchar();
    tl_yyerror("expected '<->'");
  }
  tl_UnGetchar();
  tl_yyerror("expected '<>' or '<->'");
}

int isalnum_(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int hash(std::string_view text) {
  unsigned h = 0;
  for (unsigned char c : text) {
    h = (h + c) & 0xFFu;
    h = ((h << 1) | (h >> 7)) & 0xFFu;
  }
  return static_cast<int>(h);
}

Symbol* FrontEnd::tl_lookup(std::string_view text) {
  int h = hash(text);
  for (Symbol* sp = symtab[h]; sp; sp = sp->next)
    if (text == sp->name) return sp;
  Symbol* sp = tl_alloc<Symbol>();
  sp->name = static_cast<char*>(tl_emalloc(static_cast<int>(text.size()) + 1));
  std::memcpy(sp->name, text.data(), text.size());
  sp->next = symtab[h];
  symtab[h] = sp;
  return sp;
}

int FrontEnd::tl_yylex() {
  int c;
  do {
    c = tl_Getchar();
  } while (c == ' ');
  if (c < 0) return token(TOK_END);  // end of text, or a byte above 127
  if (is_lower(c)) return name_token(c);
  switch (c) {
    case '!': return token(TOK_NOT);
    case 'U': return token(TOK_UNTIL);
    case 'V': return token(TOK_RELEASE);
    case 'X': return token(TOK_NEXT);
    case '&': return follow('&', TOK_AND);
    case '/': return follow('\\', TOK_AND);
    case '|': return follow('|', TOK_OR);
    case '\\': return follow('/', TOK_OR);
    case '-': return follow('>', TOK_IMPLIES);
    case '[': return follow(']', TOK_ALWAYS);
    case '<': return angle_token();
    default: return token(c);
  }
}

}  // namespace kestro
