a, b = map(float, input().split())
if a < 0:
    raise ValueError("negative")
print(a + b)
