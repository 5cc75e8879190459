// The generalized Buchi automaton of the -d listing as a Graphviz graph:
// the listing is the one place the page sees that stage, and its lines have
// a fixed form ("state N ...", "GUARD -> TARGET : {SETS}").
"use strict";

// The last listing of the generalized automaton (after simplification, or
// after reduction under -r, or the only one when -p leaves it as built): {initial: [ids], states: [{id, text}],
// edges: [{source, target, guard, sets}]}, or null when there is none.
// Under -r a second construction may follow the first, under a line that
// says whether its claim was kept: the one not kept is passed over.
function parseGeneralized(listing) {
  const lines = listing.split("\n");
  const notKept = lines.findIndex((line) => /^Again, .*: not kept$/.test(line));
  const end = notKept >= 0 ? notKept : lines.length;
  let start = -1;
  for (let i = 0; i < end; i++) {
    if (/^Generalized Buchi automaton\b/.test(lines[i])) start = i;
  }
  if (start < 0) return null;
  const g = { initial: [], states: [], edges: [] };
  let state = null;
  let inInit = false;
  for (let i = start + 1; i < lines.length && lines[i] !== ""; i++) {
    const line = lines[i];
    let m;
    if ((m = /^init :\s*(.*)$/.exec(line))) {
      inInit = true;
      if (m[1]) g.initial.push(...m[1].split(/\s+/));
    } else if ((m = /^state (\S+)\s*(.*)$/.exec(line))) {
      inInit = false;
      state = m[1];
      g.states.push({ id: state, text: m[2] });
    } else if (inInit) {
      g.initial.push(...line.trim().split(/\s+/).filter(Boolean));
    } else if (state !== null && (m = /^(.*) -> (\S+) : \{([^}]*)\}$/.exec(line))) {
      g.edges.push({ source: state, target: m[2], guard: m[1], sets: m[3] });
    }
  }
  return g;
}

function escapeHtml(text) {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

// Acceptance sets in colour on each transition that carries any.
function generalizedDot(g, title) {
  const out = ["digraph generalized {", "  rankdir=LR;", `  label="${title.replace(/["\\]/g, "\\$&")}";`,
    "  labelloc=t;", "  node [shape=circle];"];
  g.initial.forEach((id, k) => {
    out.push(`  start${k} [shape=point, style=invis];`, `  start${k} -> "${id}";`);
  });
  for (const s of g.states) out.push(`  "${s.id}";`);
  for (const e of g.edges) {
    const guard = escapeHtml(e.guard === "1" ? "true" : e.guard);
    const sets = e.sets ? ` <font color="#b3005a"><b>{${escapeHtml(e.sets)}}</b></font>` : "";
    const colour = e.sets ? ', color="#b3005a"' : "";
    out.push(`  "${e.source}" -> "${e.target}" [label=<${guard}${sets}>${colour}];`);
  }
  out.push("}");
  return out.join("\n") + "\n";
}

if (typeof module !== "undefined") module.exports = { parseGeneralized, generalizedDot };
