import java.util.Scanner;

public class Half {
    public static void main(String[] arguments) {
        long n = new Scanner(System.in).nextLong();
        System.out.println(n / 2 + " " + (n - n / 2));
    }
}
