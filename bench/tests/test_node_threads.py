"""bench/node_threads.js against a Node process that keeps its main thread
busy: the CPU time it reports must be that thread's, within the process's."""

import os
import pathlib
import resource
import shutil
import subprocess
import tempfile
import unittest

HELPER = pathlib.Path(__file__).resolve().parent.parent / "node_threads.js"
BUSY = "const end = process.cpuUsage().user + 300000; while (process.cpuUsage().user < end) {}"


@unittest.skipUnless(shutil.which("node"), "no node")
class NodeThreadsTest(unittest.TestCase):
    def test_busy_main_thread_is_counted_as_main(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "threads")
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run(["node", "-r", str(HELPER), "-e", BUSY], check=True,
                           env=dict(os.environ, KESTRO_THREADS_OUT=out))
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            process = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            lines = pathlib.Path(out).read_text().splitlines()
            self.assertEqual(len(lines), 1)
            main, others = (float(x) for x in lines[0].split())
            self.assertGreaterEqual(main, 0.28)  # the 0.3 s of the loop, in whole ticks
            self.assertGreater(main, others)
            self.assertLessEqual(main + others, process + 0.02)


if __name__ == "__main__":
    unittest.main()
