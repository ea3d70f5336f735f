#!/usr/bin/env python3
"""Writes random but valid text-format programs, one per seed.

Each program uses numbers (constants chosen near rounding edges and
extended-range products), flags, texts, global and local lists with steps,
`while` and `repeat` loops with `break`, `if` and `case`, functions with
parameters, results and locals, and recursion; at the end, loops made only
of single-operand assignments and list index settings. Every loop is bounded by a
counter that only its loop changes and the estimated number of executed
items is capped, so each program ends quickly. The same seed always gives
the same program.

Usage: random_programs.py FIRST_SEED COUNT OUT_DIR
"""
import os
import random
import sys

# Constants near the edges of double and extended arithmetic: halfway cases
# of the integer conversion, the spacing of doubles around 1, overflow of
# a double inside an extended product, values that no double holds exactly.
NUMBERS = [
    "0", "1", "2", "3", "7", "10", "-1", "-4", "0.5", "-0.5", "1.5", "2.5",
    "-2.5", "0.1", "0.2", "0.3", "1E16", "-1E16", "1.1102230246251568e-16",
    "2.220446049250313e-16", "1E300", "1E-300", "1E308", "123456789.125",
    "3.0000000000000004", "0.999999999999999", "4503599627370496.5",
    "2147483647.5", "-2147483648.5", "1E-5", "65535", "255.75",
]
# Operands of `mod`: signs on either side, zeros of both signs, fractions,
# the edges of 32-bit, 53-bit and 63-bit integers and beyond, huge and tiny.
MOD_OPERANDS = [
    "7", "-7", "3", "-3", "1", "0", "-0", "0.5", "-2.5", "7.25", "4294967295",
    "4294967296", "4294967297", "-4294967296", "9007199254740992",
    "9007199254740993", "9223372036854775807", "9.2233720368547748e18",
    "-9.2233720368547748e18", "1E19", "-1E19", "1E300", "1E-300", "-1E-17",
    "1E-320",
]
# The one-operand number functions and bit operations.
FUNCTIONS = [
    "sin", "cos", "tan", "cotan", "arcsin", "arccos", "arctan", "arccotan",
    "integer", "fraction", "abs", "sqrt", "fact", "deg_to_rad", "rad_to_deg",
    "log10", "ln", "exp", "sqr", "inc", "dec", "bit_not", "bit_rol", "bit_ror",
]
WORDS = ["", "a", "Zk", "hello", "19,", "x y", "ABC", "0.5", "-12", "tail"]
MAX_COST = 60000


class Scope:
    def __init__(self, nums, flags, texts, lists, counters, in_function):
        self.nums = nums          # assignable number variables (and list elements)
        self.flags = flags
        self.texts = texts
        self.lists = lists        # (list name, element name)
        self.counters = counters  # free loop counters
        self.in_function = in_function


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.seed = seed
        self.lines = []
        self.funcs = []  # (name, params, has_result, cost)

    def out(self, depth, text):
        self.lines.append("  " * depth + text)

    # ---- expressions (each returns its estimated cost)

    def num(self, d, sc, depth=0):
        r = self.r
        choice = r.randrange(16) if depth < 3 else r.randrange(3)
        if choice == 0 or not sc.nums:
            self.out(d, r.choice(NUMBERS))
            return 1
        if choice in (1, 2):
            self.out(d, r.choice(sc.nums))
            return 1
        if choice in (3, 4, 5, 6):
            op = r.choice(["add", "add", "sub", "mul", "div", "mod", "pow", "bit_and", "bit_or", "bit_xor"])
            n = r.choice([1, 2, 2, 2, 3])
            if op == "pow":
                n = 2
            self.out(d, op)
            c = 1
            for _ in range(n):
                if op == "mod" and r.random() < 0.5:
                    self.out(d + 1, r.choice(MOD_OPERANDS))
                    c += 1
                else:
                    c += self.num(d + 1, sc, depth + 1)
            return c
        if choice == 7:
            f = r.choice(FUNCTIONS)
            self.out(d, f)
            return 1 + self.num(d + 1, sc, depth + 1)
        if choice == 8:
            self.out(d, "text_len")
            return 1 + self.text(d + 1, sc, depth + 1)
        if choice == 9 and sc.lists:
            ln, _ = r.choice(sc.lists)
            self.out(d, ln + r.choice([".index", ".step", ".size"]))
            return 1
        if choice == 10:
            self.out(d, r.choice(["text_code", "text_to_number"]))
            return 1 + self.text(d + 1, sc, depth + 1)
        if choice == 11:
            self.out(d, "text_find")
            self.out(d + 1, "text_find_sub")
            c = self.text(d + 2, sc, depth + 1)
            self.out(d + 1, "text_input")
            return 1 + c + self.text(d + 2, sc, depth + 1)
        if choice in (12, 13) and self.funcs:
            cands = [f for f in self.funcs if f[2]]
            if cands:
                return self.call(d, sc, r.choice(cands), depth)
        self.out(d, r.choice(sc.nums))
        return 1

    def call(self, d, sc, f, depth=0):
        name, params, _, cost = f
        self.out(d, name)
        c = cost + 2
        for p in params:
            if self.r.random() < 0.85:
                self.out(d + 1, p)
                c += self.num(d + 2, sc, depth + 1)
        return c

    def flag(self, d, sc, depth=0):
        r = self.r
        choice = r.randrange(9) if depth < 3 else r.randrange(2)
        if choice == 0:
            self.out(d, r.choice(["true", "false"] + sc.flags))
            return 1
        if choice in (1, 2, 3, 4):
            op = r.choice(["less", "greater", "=", "not_equal", "less_equal", "greater_equal"])
            self.out(d, op)
            c = 1
            for _ in range(r.choice([1, 2, 2, 2, 3])):
                c += self.num(d + 1, sc, depth + 1)
            return c
        if choice in (5, 6):
            op = r.choice(["and", "or", "xor"])
            self.out(d, op)
            c = 1
            for _ in range(r.choice([1, 2, 3])):
                c += self.flag(d + 1, sc, depth + 1)
            return c
        if choice == 7:
            self.out(d, "not")
            return 1 + self.flag(d + 1, sc, depth + 1)
        self.out(d, r.choice(["equ_text", "text_greater"]))
        c = 1
        for _ in range(r.choice([1, 2])):
            c += self.text(d + 1, sc, depth + 1)
        return c

    def text(self, d, sc, depth=0):
        r = self.r
        choice = r.randrange(8) if depth < 3 else r.randrange(2)
        if choice == 0 or not sc.texts:
            self.out(d, '"%s"' % r.choice(WORDS))
            return 1
        if choice == 1:
            self.out(d, r.choice(sc.texts))
            return 1
        if choice in (2, 3):
            self.out(d, "text_add")
            c = 1
            for _ in range(r.choice([1, 2, 3])):
                c += self.text(d + 1, sc, depth + 1)
            return c
        if choice == 4:
            self.out(d, r.choice(["text_format", "text_format", "text_char", "text_2digits"]))
            return 1 + self.num(d + 1, sc, depth + 1)
        if choice == 5:
            self.out(d, "text_mid")
            self.out(d + 1, "text_mid_pos")
            c = self.num(d + 2, sc, depth + 1)
            self.out(d + 1, "text_mid_len")
            c += self.num(d + 2, sc, depth + 1)
            self.out(d + 1, "text_input")
            return 1 + c + self.text(d + 2, sc, depth + 1)
        if choice == 6:
            self.out(d, r.choice(["text_upper", "text_lower"]))
            return 1 + self.text(d + 1, sc, depth + 1)
        self.out(d, "text_left")
        self.out(d + 1, "text_left_len")
        c = self.num(d + 2, sc, depth + 1)
        self.out(d + 1, "text_input")
        return 1 + c + self.text(d + 2, sc, depth + 1)

    # ---- commands (each returns its estimated cost)

    def block(self, d, sc, n, mult, loop_depth, ret_ok):
        c = 0
        for _ in range(n):
            c += self.command(d, sc, mult, loop_depth, ret_ok)
        return c

    def command(self, d, sc, mult, loop_depth, ret_ok):
        r = self.r
        choice = r.randrange(20)
        if choice < 6:
            v = r.choice(sc.nums)
            self.out(d, v)
            return 1 + self.num(d + 1, sc)
        if choice == 6:
            if not sc.flags:
                return self.command(d, sc, mult, loop_depth, ret_ok)
            self.out(d, r.choice(sc.flags))
            return 1 + self.flag(d + 1, sc)
        if choice == 7:
            if not sc.texts:
                return self.command(d, sc, mult, loop_depth, ret_ok)
            # Kept short: texts assigned in loops must not grow without end.
            self.out(d, r.choice(sc.texts))
            self.out(d + 1, "text_left")
            self.out(d + 2, "text_left_len")
            self.out(d + 3, str(r.choice([3, 12, 40])))
            self.out(d + 2, "text_input")
            return 2 + self.text(d + 3, sc)
        if choice == 8 and sc.lists:
            ln, _ = r.choice(sc.lists)
            self.out(d, ln + r.choice([".index", ".index", ".step"]))
            return 1 + self.num(d + 1, sc)
        if choice in (9, 10):
            self.out(d, "if")
            self.out(d + 1, "if_cond")
            c = self.flag(d + 2, sc)
            self.out(d + 1, "then")
            c += self.block(d + 2, sc, r.randint(1, 3), mult, loop_depth, ret_ok)
            if r.random() < 0.6:
                self.out(d + 1, "else")
                c += self.block(d + 2, sc, r.randint(1, 2), mult, loop_depth, ret_ok)
            return c + 1
        if choice in (11, 12) and loop_depth < 2 and sc.counters:
            counter = sc.counters.pop()
            rounds = r.randint(0, 9)
            inner = mult * (rounds + 1)
            if inner > 400:
                sc.counters.append(counter)
                return self.command(d, sc, mult, loop_depth, ret_ok)
            if r.random() < 0.5:
                self.out(d, counter)
                self.out(d + 1, "0")
                self.out(d, "while")
                self.out(d + 1, "while_cond")
                self.out(d + 2, "less")
                self.out(d + 3, counter)
                self.out(d + 3, str(rounds))
                self.out(d + 1, "while_body")
                c = self.block(d + 2, sc, r.randint(1, 4), inner, loop_depth + 1, ret_ok)
                self.out(d + 2, counter)
                self.out(d + 3, "add")
                self.out(d + 4, counter)
                self.out(d + 4, "1")
            else:
                self.out(d, "repeat")
                self.out(d + 1, "repeat_num")
                self.out(d + 2, str(r.choice([rounds, -rounds, rounds + 0.5])))
                self.out(d + 1, "while_body")
                c = self.block(d + 2, sc, r.randint(1, 4), inner, loop_depth + 1, ret_ok)
            sc.counters.append(counter)
            return (rounds + 1) * (c + 3)
        if choice == 13 and (loop_depth > 0 or (sc.in_function and r.random() < 0.2)):
            self.out(d, "if")
            self.out(d + 1, "if_cond")
            c = self.flag(d + 2, sc)
            self.out(d + 1, "then")
            self.out(d + 2, "break")
            return c + 1
        if choice == 14 and ret_ok:
            self.out(d, "if")
            self.out(d + 1, "if_cond")
            c = self.flag(d + 2, sc)
            self.out(d + 1, "then")
            self.out(d + 2, "return")
            return c + 1
        if choice == 15:
            self.out(d, "console_out")
            self.out(d + 1, "text_add")
            c = self.text(d + 2, sc)
            self.out(d + 2, '"\\r\\n"')
            return c + 2
        if choice in (16, 17) and self.funcs:
            cands = [f for f in self.funcs if f[3] * mult < MAX_COST // 4]
            if cands:
                return self.call(d, sc, r.choice(cands))
        if choice == 18:
            self.out(d, "case")
            self.out(d + 1, "case_sel")
            c = self.num(d + 2, sc)
            for _ in range(r.randint(1, 3)):
                self.out(d + 1, "case_branch")
                self.out(d + 2, "case_value")
                self.out(d + 3, r.choice(NUMBERS[:12]))
                c += self.block(d + 2, sc, r.randint(1, 2), mult, loop_depth, ret_ok)
            if r.random() < 0.5:
                self.out(d + 1, "case_default")
                c += self.block(d + 2, sc, 1, mult, loop_depth, ret_ok)
            return c + 2
        v = r.choice(sc.nums)
        self.out(d, v)
        return 1 + self.num(d + 1, sc)

    # ---- loops of single operands

    def list_loops(self):
        """Loops whose bodies are only assignments of single operands (and of
        their sums, differences, products and quotients) and list index
        settings, over globals, locals and the elements of global and local
        lists with steps, some longer than the list, and indices far outside
        it. Drawn from a generator of its own, so that the rest of the
        program stays what it was. Gives the lines for the globals, the end
        of main (two calls) and the function."""
        r = random.Random(self.seed * 1000003 + 17)
        head = ["real lg%d = %s" % (i, r.choice(NUMBERS)) for i in range(5)]
        head.append("list lgl size %d index %d step %d" % (r.randint(1, 5), r.randint(0, 2), r.choice([0, 1, -1, 2, 7, -3])))
        head.append("  real lgl_e = %s" % r.choice(NUMBERS))
        fn = ["function loops_f", "  iparam", "    real loops_p = %s" % r.choice(NUMBERS[:12])]
        fn += ["  real loops_v%d = %s" % (i, r.choice(NUMBERS)) for i in range(2)]
        fn.append("  real loops_c = 0")
        fn.append("  list loops_l size %d step %d" % (r.randint(1, 6), r.choice([0, 1, -1, 3, -7])))
        fn.append("    real loops_e = %s" % r.choice(NUMBERS))
        fn.append("  body:")
        lists = ["lgl", "loops_l"]
        names = ["lg%d" % i for i in range(5)] + ["lgl_e", "loops_v0", "loops_v1", "loops_p", "loops_e"]
        consts = NUMBERS + ["-3", "8", "1E10", "-2147483649", "6.5"]

        def out(d, t):
            fn.append("  " * d + t)

        def leaf():
            return r.choice(consts) if r.randrange(4) == 0 else r.choice(names)

        def command(d, dests=names):
            k = r.randrange(6)
            if k == 0:
                out(d, r.choice(lists) + ".index")
                out(d + 1, leaf())
            elif k == 1:
                out(d, r.choice(dests))
                out(d + 1, leaf())
            else:
                out(d, r.choice(dests))
                out(d + 1, r.choice(["add", "sub", "mul", "div"]))
                out(d + 2, leaf())
                out(d + 2, leaf())

        for _ in range(r.randint(1, 3)):
            n = r.randint(0, 9)
            if r.random() < 0.5:
                # A counting loop: a local or global counter, counted up or
                # down by a whole or fractional step (fractions leave sums
                # that are not exact), the body starting now and then with
                # an index setting from the counter, or writing the counter.
                c = r.choice(["loops_c", "loops_c", "lg0"])
                step = r.choice(["1", "1", "1", "2", "0.5", "0.1", "3"])
                down = r.random() < 0.3
                out(2, c)
                out(3, str(n) if down else "0")
                out(2, "while")
                out(3, "while_cond")
                if down:
                    conds = [("greater", c, 0), ("less", 0, c), ("greater_equal", c, 1), ("less_equal", 1, c)]
                    if step == "1":
                        conds.append(("not_equal", c, 0))
                else:
                    conds = [("less", c, n), ("greater", n, c), ("less_equal", c, n - 1), ("greater_equal", n - 1, c)]
                    if step == "1":
                        conds.append(("not_equal", c, n))
                cond = r.choice(conds)
                out(4, cond[0])
                out(5, str(cond[1]))
                out(5, str(cond[2]))
                out(3, "while_body")
                if r.random() < 0.4:
                    out(4, r.choice(lists) + ".index")
                    out(5, c)
                for _ in range(r.randint(1 if c == "loops_c" else 0, 4)):
                    if cond[0] != "not_equal" and r.random() < 0.2:
                        # Writes the counter, always on towards the end.
                        out(4, c)
                        out(5, "sub" if down else "add")
                        out(6, c)
                        out(6, r.choice(["1", "0.25", "2"]))
                    else:
                        command(4, [v for v in names if v != c])
                out(4, c)
                out(5, "sub" if down else "add")
                out(6, c)
                out(6, step)
            else:
                out(2, "repeat")
                out(3, "repeat_num")
                out(4, r.choice([str(n), str(-n), str(n + 0.5)]))
                out(3, "while_body")
                for _ in range(r.randint(1, 4)):
                    command(4)
        # What the locals hold goes into the globals, which the dump shows.
        for g, v in (("lg0", "loops_v0"), ("lg1", "loops_v1"), ("lg2", "loops_e"), ("lg3", "loops_p")):
            out(2, g)
            out(3, "add")
            out(4, g)
            out(4, v)
        out(2, "lg4")
        out(3, "loops_l.index")
        tail = ["    loops_f", "      loops_p", "        %s" % r.choice(NUMBERS[:12]), "    loops_f"]
        return head, tail, fn

    # ---- the program

    def function(self, name, gnums, gflags, gtexts, glists, recursive):
        r = self.r
        params = ["%s_p%d" % (name, i) for i in range(r.randint(0, 3))]
        has_result = r.random() < 0.8 or recursive
        locals_n = ["%s_v%d" % (name, i) for i in range(r.randint(0, 2))]
        counters = ["%s_c%d" % (name, i) for i in range(2)]
        start = len(self.lines)
        self.out(0, "function " + name)
        if recursive and not params:
            params = [name + "_p0"]
        if params:
            self.out(1, "iparam")
            for p in params:
                self.out(2, "real %s = %s" % (p, r.choice(NUMBERS[:12])))
        res = name + "_r"
        if has_result:
            self.out(1, "oparam")
            self.out(2, "real " + res)
        for v in locals_n:
            self.out(1, "real %s = %s" % (v, r.choice(NUMBERS)))
        for c in counters:
            self.out(1, "real %s = 0" % c)
        llists = []
        if r.random() < 0.3:
            ln = name + "_l"
            self.out(1, "list %s size %d step %d" % (ln, r.randint(1, 4), r.choice([0, 1, -1])))
            self.out(2, "real %s_e = %s" % (ln, r.choice(NUMBERS[:12])))
            llists.append((ln, ln + "_e"))
        ltext = []
        if r.random() < 0.3:
            ltext = [name + "_t"]
            self.out(1, 'text %s = "%s"' % (ltext[0], r.choice(WORDS)))
        self.out(1, "body:")
        # The parameter a recursion counts down is read, never assigned.
        nums = gnums + (params[1:] if recursive else params) + locals_n + ([res] if has_result else []) + [e for _, e in llists]
        sc = Scope(nums, gflags, gtexts + ltext, glists + llists, counters, True)
        # A linear recursion runs into the depth limit; a call tree stays shallow.
        twice = recursive and r.random() < 0.5
        mult = (300 if twice else 250) if recursive else 1
        cost = self.block(2, sc, r.randint(1, 5), mult, 0, True)
        if recursive:
            p = params[0]
            sc.nums.append(p)
            self.out(2, "if")
            self.out(3, "if_cond")
            self.out(4, "and")
            self.out(5, "greater")
            self.out(6, p)
            self.out(6, "0")
            self.out(5, "less")
            self.out(6, p)
            self.out(6, "8" if twice else "250")
            self.out(3, "then")
            self.out(4, res)
            self.out(5, "add")
            self.out(6, res)
            self.out(6, name)
            self.out(7, p)
            self.out(8, "sub")
            self.out(9, p)
            self.out(9, "1")
            if twice:
                self.out(6, name)
                self.out(7, p)
                self.out(8, "sub")
                self.out(9, p)
                self.out(9, "2")
            cost = (cost + 10) * mult
        if has_result and r.random() < 0.7:
            self.out(2, res)
            self.out(3, "add")
            self.out(4, res)
            cost += self.num(4, sc)
        body = self.lines[start:]
        del self.lines[start:]
        return (name, params, has_result, cost), body

    def program(self):
        r = self.r
        self.out(0, "# Random program, seed %d" % self.seed)
        self.out(0, "languages: en=9:1252")
        gnums = ["g%d" % i for i in range(r.randint(2, 6))]
        gflags = ["b%d" % i for i in range(r.randint(0, 2))]
        gtexts = ["t%d" % i for i in range(r.randint(0, 2))]
        for v in gnums:
            self.out(0, "real %s = %s" % (v, r.choice(NUMBERS)))
        for v in gflags:
            self.out(0, "bool %s = %s" % (v, r.choice(["true", "false"])))
        for v in gtexts:
            self.out(0, 'text %s = "%s"' % (v, r.choice(WORDS)))
        glists = []
        for i in range(r.randint(0, 2)):
            ln = "l%d" % i
            self.out(0, "list %s size %d index %d step %d" % (ln, r.randint(1, 6), r.randint(0, 3), r.choice([0, 0, 1, -1, 2])))
            self.out(1, "real %s_e = %s" % (ln, r.choice(NUMBERS)))
            glists.append((ln, ln + "_e"))
        counters = ["c%d" % i for i in range(2)]
        for c in counters:
            self.out(0, "real %s = 0" % c)
        header = self.lines
        self.lines = []
        bodies = []
        # Callees first, so that every call goes to an earlier function
        # (no mutual recursion) and its cost is known.
        nfuncs = r.randint(0, 4)
        for i in range(nfuncs):
            f, body = self.function("f%d" % i, gnums + [e for _, e in glists], gflags, gtexts, glists,
                                    recursive=(i == 0 and r.random() < 0.6))
            if f[0] == "f0" and len(body) and f[3] > MAX_COST:
                continue
            self.funcs.append(f)
            bodies.append(body)
        self.out(0, "function main")
        self.out(1, "body:")
        self.out(2, "console")
        sc = Scope(gnums + [e for _, e in glists], gflags, gtexts, glists, counters, False)
        self.block(2, sc, r.randint(3, 10), 1, 0, r.random() < 0.2)
        main = self.lines
        head, tail, loops = self.list_loops()
        out = header + head + main + tail
        for b in bodies:
            out += b
        out += loops
        return "\n".join(out) + "\n"


def main():
    first, count, out_dir = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    os.makedirs(out_dir, exist_ok=True)
    for seed in range(first, first + count):
        with open(os.path.join(out_dir, "random_%04d.zt" % seed), "w") as f:
            f.write(Gen(seed).program())


if __name__ == "__main__":
    main()
