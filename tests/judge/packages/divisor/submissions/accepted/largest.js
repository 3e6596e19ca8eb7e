// The largest divisor below the number itself.
const n = Number(require("fs").readFileSync(0, "utf8").trim());
for (let d = n - 1; d > 1; --d) {
    if (n % d === 0) {
        console.log(d);
        break;
    }
}
