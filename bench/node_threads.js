// Loaded with `node -r bench/node_threads.js`: when the process exits, appends
// the CPU seconds of its main thread and of all its other threads (V8's
// compiler and collector threads) to the file named by KESTRO_THREADS_OUT,
// so that the benchmark can tell the translation from the compilation of
// its hot functions.  Read from /proc, in clock ticks of 10 ms.
'use strict';
const fs = require('fs');

process.on('exit', () => {
  if (!process.env.KESTRO_THREADS_OUT) return;
  let main = 0, others = 0;
  for (const task of fs.readdirSync('/proc/self/task')) {
    let stat;
    try {
      stat = fs.readFileSync(`/proc/self/task/${task}/stat`, 'utf8');
    } catch (e) {
      continue;  // a thread that ended meanwhile
    }
    // utime and stime are the 14th and 15th fields; the name before them may hold spaces.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const seconds = (Number(fields[11]) + Number(fields[12])) / 100;
    if (Number(task) === process.pid) main += seconds;
    else others += seconds;
  }
  // Not to standard error: the module closes the descriptors it wrote to.
  fs.appendFileSync(process.env.KESTRO_THREADS_OUT, `${main.toFixed(2)} ${others.toFixed(2)}\n`);
});
